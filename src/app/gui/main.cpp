// velmaro: the window program.
#include "gui/frame/CLApplication.h"

int main(int argc, char **argv)
{
    return velmaro::RunApplication(argc, argv);
}
