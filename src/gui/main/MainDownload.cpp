// TfrmMain::Download: the download options dialog for one song, and its task when the user
// confirms. The download windows implement it.
#include "main/MainWindow.h"

namespace velmaro {

void TfrmMain::Download(const TUrlInfo &info)
{
    Q_UNUSED(info);
}

} // namespace velmaro
