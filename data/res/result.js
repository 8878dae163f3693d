"use strict";
// Functions of the result page the program calls; pages run no inline script.
// Called by the program with an entry number: the entry now playing.
function ShowIcon(n) {
  var rows = document.querySelectorAll(".entry.playing");
  for (var i = 0; i < rows.length; i++) { rows[i].classList.remove("playing"); }
  var row = document.getElementById("entry" + n);
  if (row) { row.classList.add("playing"); row.scrollIntoView({ block: "nearest" }); }
}
// Called by the program with an entry number: the entry was queued for download.
function ShowDIcon(n) {
  var row = document.getElementById("entry" + n);
  if (row) { row.classList.add("queued"); }
}
