// TfrmMain::Play: the player frame plays one song of the result page. The player implements
// it (stop, show the title, wait, then fetch and play the stream of info.Id).
#include "main/MainWindow.h"

namespace velmaro {

void TfrmMain::Play(const TUrlInfo &info)
{
    Q_UNUSED(info);
}

} // namespace velmaro
