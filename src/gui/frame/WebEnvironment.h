#pragma once

namespace velmaro {

// Private URL schemes of the program's pages: "zoz" (page actions), "zenb" (the frame's own
// pages), "zplayer" (commands of the player page) and "zpage" (the pages the program makes,
// served by the program itself).
inline constexpr const char *KSchemeAction = "zoz";
inline constexpr const char *KSchemeFrame = "zenb";
inline constexpr const char *KSchemePlayer = "zplayer";
inline constexpr const char *KSchemePage = "zpage";

// Prepares the web engine before the application object exists: registers the private
// schemes (later registrations are ignored by the engine), turns on the page accessibility
// tree for assistive tools, lets the player start a stream the program asked for, and adds
// the switches the engine needs as the superuser (no sandbox) and without a GPU.
// Flags already set in the environment are kept.
void PrepareWebEnvironment();

} // namespace velmaro
