// velmaro: the window program.
#include "app/gui/CLApplication.h"

int main(int argc, char **argv)
{
    return velmaro::RunApplication(argc, argv);
}
