"use strict";
// The player page. The program talks to it through SetFlashVar("callbackvar", "Command,argument")
// and it answers through the bridge object "player" (Command(command, argument)).
var texts = {
  "Player.Play": "Play", "Player.Pause": "Pause",
  "Player.RepeatOff": "Repeat off", "Player.RepeatOne": "Repeat one", "Player.RepeatAll": "Repeat all",
  "Player.NothingPlaying": "Choose a song and click Play", "Player.Connecting": "Connecting",
  "Player.CannotPlay": "This stream cannot be played here. Download it to listen.",
  "Player.LoadFailed": "The stream could not be loaded.",
  "Player.ResolveFailed": "The song's stream could not be found. Try again, or another song."
};
var audio = document.getElementById("audio");
var el = function (id) { return document.getElementById(id); };
var state = { title: "", repeatMode: 1, waiting: false, dragging: false, stopped: false, received: [], sent: [] };
var bridge = null, outbox = [];

function Send(command, argument) {
  state.sent.push(command + "," + argument);
  if (state.sent.length > 50) { state.sent.shift(); }
  if (bridge) { bridge.Command(command, argument); } else { outbox.push([command, argument]); }
}
if (typeof qt !== "undefined" && qt.webChannelTransport && typeof QWebChannel === "function") {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.player;
    outbox.forEach(function (c) { bridge.Command(c[0], c[1]); });
    outbox = [];
  });
}

// What plays, for the desktop's media controls: at once for a change, at most once a second
// while time passes.
var lastPush = 0;
function PushState(force, reason) {
  if (!bridge || typeof bridge.State !== "function") { return; }
  var now = Date.now();
  if (!force && now - lastPush < 1000) { return; }
  lastPush = now;
  var hasSong = !!audio.getAttribute("src") && !audio.error;
  bridge.State(JSON.stringify({
    title: state.title, hasSong: hasSong, playing: hasSong && !audio.paused && !audio.ended,
    stopped: !hasSong || state.stopped, position: audio.currentTime,
    duration: isFinite(audio.duration) ? audio.duration : 0, volume: audio.volume, src: audio.getAttribute("src") || "",
    event: reason || ""
  }));
}

function Clock(seconds) {
  if (!isFinite(seconds) || seconds < 0) { seconds = 0; }
  var s = Math.floor(seconds), h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
  var mm = h > 0 ? String(m).padStart(2, "0") : String(m);
  return (h > 0 ? h + ":" : "") + mm + ":" + String(r).padStart(2, "0");
}
function SetMessage(text) {
  el("message").textContent = text || "";
  el("message").title = text || "";
  el("center").classList.toggle("has-message", !!text);
}
function ShowTitle() {
  var t = el("title");
  t.textContent = state.title !== "" ? state.title : texts["Player.NothingPlaying"];
  t.classList.toggle("idle", state.title === "");
  t.title = t.textContent;
}
function Name(button, text) { button.setAttribute("aria-label", text); button.title = text; }
function ShowPlayState() {
  var playing = !audio.paused && !audio.ended;
  el("icoPlay").style.display = playing ? "none" : "";
  el("icoPause").style.display = playing ? "" : "none";
  Name(el("btnPlay"), texts[playing ? "Player.Pause" : "Player.Play"]);
}
function ShowRepeat() {
  var b = el("btnRepeat");
  b.dataset.mode = String(state.repeatMode);
  Name(b, texts[["Player.RepeatOff", "Player.RepeatOne", "Player.RepeatAll"][state.repeatMode - 1]]);
}
function ShowWaiting(on) {
  state.waiting = on;
  document.body.classList.toggle("waiting", on);
}
function ShowPosition() {
  var d = isFinite(audio.duration) ? audio.duration : 0, p = el("position");
  p.max = String(d);
  p.disabled = d <= 0;
  if (!state.dragging) { p.value = String(audio.currentTime); }
  var shown = state.dragging ? Number(p.value) : audio.currentTime;
  p.style.setProperty("--done", (d > 0 ? (shown / d) * 100 : 0) + "%");
  p.setAttribute("aria-valuetext", Clock(shown) + " / " + Clock(d));
  el("elapsed").textContent = Clock(shown);
  el("total").textContent = Clock(d);
}
// Playing starts only here, so a Stop of the desktop's controls holds until the listener
// plays again (the element's own "play" event may come after a Stop that followed play()).
function StartPlaying() {
  state.stopped = false;
  var started = audio.play();
  if (started && started.catch) { started.catch(function () { /* reported by the error event */ }); }
}
function StopPlaying() {
  audio.pause();
  audio.removeAttribute("src");
  audio.load();
  ShowWaiting(false);
  ShowPlayState();
  ShowPosition();
}

// The program's texts, in the current language (name: text).
function SetTexts(values) {
  for (var k in values) { if (values[k]) { texts[k] = values[k]; } }
  document.querySelectorAll("[data-text]").forEach(function (e) {
    var t = texts[e.dataset.text];
    if (t) { e.setAttribute("aria-label", t); if (e.tagName === "BUTTON") { e.title = t; } }
  });
  if (texts["Player.Region"]) { el("bar").setAttribute("aria-label", texts["Player.Region"]); }
  ShowTitle(); ShowPlayState(); ShowRepeat();
}

// A value from the program. Only "callbackvar" means something: "Command,argument".
function SetFlashVar(name, value) {
  if (name !== "callbackvar") { return; }
  value = String(value);
  state.received.push(value);
  if (state.received.length > 50) { state.received.shift(); }
  var comma = value.indexOf(",");
  var command = comma < 0 ? value : value.substring(0, comma);
  var argument = comma < 0 ? null : value.substring(comma + 1);
  if (command === "Stop") {
    // "Stop," before a new song, "Stop" after the last one of the list.
    StopPlaying();
    SetMessage("");
    // A new song was asked for: it plays when its stream comes, unless stopped before.
    state.stopped = false;
    if (argument === null) { state.title = ""; ShowTitle(); }
  } else if (command === "Title") {
    state.title = argument;
    ShowTitle();
    PushState(true);
  } else if (command === "Wait") {
    SetMessage("");
    ShowWaiting(true);
  } else if (command === "Play") {
    SetMessage("");
    audio.src = argument;
    if (state.stopped) {
      // Stopped while the stream was looked up: it is ready, and Play plays it.
      ShowWaiting(false);
      ShowPlayState();
      PushState(true);
    } else {
      ShowWaiting(true);
      StartPlaying();
    }
  } else if (command === "Failed") {
    // Nothing to play: no longer waiting, so the next Play asks the program again.
    StopPlaying();
    SetMessage(texts[argument] || texts["Player.LoadFailed"]);
  } else if (command === "RepeatMode") {
    var mode = parseInt(argument, 10);
    if (mode >= 1 && mode <= 3) { state.repeatMode = mode; ShowRepeat(); }
  }
}

audio.addEventListener("playing", function () { ShowWaiting(false); ShowPlayState(); });
["playing", "pause", "ended", "durationchange", "seeked", "volumechange", "emptied", "error"].forEach(function (name) {
  audio.addEventListener(name, function (e) { PushState(true, e.type); });
});
audio.addEventListener("timeupdate", function () { PushState(false); });
audio.addEventListener("pause", ShowPlayState);
audio.addEventListener("timeupdate", ShowPosition);
audio.addEventListener("durationchange", ShowPosition);
audio.addEventListener("loadedmetadata", ShowPosition);
audio.addEventListener("error", function () {
  if (!audio.getAttribute("src")) { return; }
  ShowWaiting(false);
  var e = audio.error;
  var unplayable = e && (e.code === 4 || e.code === 3);
  SetMessage(texts[unplayable ? "Player.CannotPlay" : "Player.LoadFailed"]);
  ShowPlayState();
});
audio.addEventListener("ended", function () {
  ShowPlayState();
  if (state.repeatMode === 2) {
    audio.currentTime = 0;
    StartPlaying();
  } else {
    Send("PLAY", state.repeatMode === 3 ? "NEXT" : "NEXTTOEND");
  }
});

el("btnPlay").addEventListener("click", function () {
  if (!audio.getAttribute("src") || audio.error) {
    // While a stream is looked up, Play undoes a Stop: the song plays when it comes.
    if (!state.waiting) { Send("PLAY", "PLAYNOW"); } else { state.stopped = false; }
  } else if (audio.paused || audio.ended) {
    StartPlaying();
  } else {
    audio.pause();
  }
});
el("btnPrev").addEventListener("click", function () { Send("PLAY", "PREV"); });
el("btnNext").addEventListener("click", function () { Send("PLAY", "NEXT"); });
el("btnDownload").addEventListener("click", function () { Send("DOWNLOAD", "CURRENT"); });
el("btnList").addEventListener("click", function () { Send("DOWNLOADLIST", ""); });
// The program answers with "RepeatMode," and the mode; the button shows it then.
el("btnRepeat").addEventListener("click", function () { Send("REPEATMODE", String(state.repeatMode % 3 + 1)); });

var position = el("position");
position.addEventListener("input", function () { state.dragging = true; ShowPosition(); });
position.addEventListener("change", function () {
  state.dragging = false;
  if (isFinite(audio.duration)) { audio.currentTime = Number(position.value); }
  ShowPosition();
});
var volume = el("volume"), lastVolume = 80;
function ShowVolume() {
  volume.style.setProperty("--level", volume.value + "%");
  audio.volume = Number(volume.value) / 100;
  el("btnMute").setAttribute("aria-pressed", String(Number(volume.value) === 0));
  el("icoWaves").style.display = Number(volume.value) === 0 ? "none" : "";
}
volume.addEventListener("input", ShowVolume);
el("btnMute").addEventListener("click", function () {
  if (Number(volume.value) > 0) { lastVolume = Number(volume.value); volume.value = "0"; }
  else { volume.value = String(lastVolume || 80); }
  ShowVolume();
});
// Space plays and pauses wherever the focus is, except on a button (which it presses).
document.addEventListener("keydown", function (e) {
  if (e.key === " " && e.target.tagName !== "BUTTON") { e.preventDefault(); el("btnPlay").click(); }
});

// The desktop's media controls (through the program).
function Control(command, value) {
  var hasSong = !!audio.getAttribute("src") && !audio.error;
  var seekable = hasSong && isFinite(audio.duration);
  if (command === "PlayPause") {
    el("btnPlay").click();
  } else if (command === "Play") {
    if (!hasSong || audio.paused || audio.ended) { el("btnPlay").click(); }
  } else if (command === "Pause") {
    audio.pause();
  } else if (command === "Stop") {
    audio.pause();
    if (seekable) { audio.currentTime = 0; }
    state.stopped = true;
    // A stream not yet playing no longer keeps the page waiting; one still looked up does.
    if (audio.getAttribute("src")) { ShowWaiting(false); ShowPlayState(); }
  } else if (command === "Seek" && seekable) {
    audio.currentTime = Math.max(0, Math.min(audio.duration, audio.currentTime + value));
  } else if (command === "SetPosition" && seekable && value >= 0 && value <= audio.duration) {
    audio.currentTime = value;
  } else if (command === "Volume") {
    volume.value = String(Math.round(Math.max(0, Math.min(1, value)) * 100));
    ShowVolume();
  }
  PushState(true);
}

// What the page is doing, for the program's checks.
function PlayerState() {
  return { title: el("title").textContent, message: el("message").textContent, repeatMode: state.repeatMode,
           waiting: state.waiting, src: audio.getAttribute("src") || "", currentTime: audio.currentTime,
           duration: isFinite(audio.duration) ? audio.duration : 0, paused: audio.paused,
           error: audio.error ? audio.error.code + " " + audio.error.message : "",
           received: state.received.slice(), sent: state.sent.slice() };
}

ShowVolume(); ShowTitle(); ShowPlayState(); ShowRepeat(); ShowPosition();
