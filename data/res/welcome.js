"use strict";
// The program opens this page with the address of the news page in its query ("news").
// The news frame comes once the page itself has loaded: a slow or absent news service
// must not hold up the page. The news page runs no script of its own here (the frame is a
// sandbox without scripts).
window.addEventListener("load", function () {
  var news = new URLSearchParams(location.search).get("news") || "";
  if (news.toLowerCase().indexOf("http") !== 0) { return; }
  setTimeout(function () {
    var frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "");
    frame.addEventListener("load", function () {
      var note = document.getElementById("offline");
      if (note) { note.remove(); }
    });
    frame.src = news;
    frame.title = "News";
    document.querySelector(".news").appendChild(frame);
  }, 0);
});
