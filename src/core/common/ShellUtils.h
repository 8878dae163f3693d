#pragma once

#include <QString>

// Where the desktop's facilities are reached: well-known folders, the web browser and the
// program that opens a file. There is no registry here; its reader keeps to its default.
namespace velmaro {

enum class TRegRoot { KClassesRoot, KCurrentUser, KLocalMachine, KUsers };

// No registry on this system: always strDefault.
QString RegReadString(TRegRoot root, const QString &strKey, const QString &strName,
                      const QString &strDefault);

// A well-known per-user folder by its traditional name (compared without case), without a
// trailing "/":
//   "AppData", "Local AppData"  the user's data folder ($XDG_DATA_HOME, ~/.local/share)
//   "Desktop"                   the desktop folder
//   "Personal"                  the documents folder
//   "My Music", "My Pictures", "My Video"   the music, pictures and videos folders
//   "Cache"                     the user's cache folder
// A name without a per-user folder falls back to GetShellFolderAllUsers.
QString GetShellFolder(const QString &strName);

// A well-known folder shared by all users: "Common AppData" is /var/lib; others are empty.
QString GetShellFolderAllUsers(const QString &strName);

// Starts the user's web browser on the address and does not wait for it. $BROWSER, when
// set, is a ":"-separated list of commands tried in order; in each, "%s" (any case) stands
// for the address, and without one the address is added as the last argument. Without
// $BROWSER, xdg-open. The address is always passed as one argument, never through a shell.
// Returns whether a program was started.
bool OpenURLInBrowser(const QString &strURL);

// Opens a file the way the desktop does (xdg-open); an executable file is started with
// strParams as its arguments, in its own folder. A relative name is taken from the program
// folder. Returns whether a program was started.
bool ShellOpenFile(const QString &strFileName, const QString &strParams);

} // namespace velmaro
