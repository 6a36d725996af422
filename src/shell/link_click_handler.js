// Links meant for a new window (target="_blank", or Ctrl/Shift-click) open in
// the player's default browser through the link opener instead of inside the
// launcher's web view. Listening in the bubbling phase on window lets the
// page's own handlers run first and cancel the click if they want it.
(function () {
  "use strict";
  var OPENABLE_PROTOCOLS = ["http:", "https:", "mailto:", "tel:"];

  function nearestLink(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.tagName === "A") return node;
    }
    return null;
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = nearestLink(event);
    if (!link || !link.hasAttribute("href")) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(link.href);
    } catch (e) {
      return;
    }
    if (OPENABLE_PROTOCOLS.indexOf(url.protocol) < 0) return;
    var bridge = window.__CORVELLE__;
    if (!bridge || typeof bridge.invoke !== "function") return;
    event.preventDefault();
    bridge.invoke("opener:open_url", { url: link.href }).catch(function (error) {
      console.error(error);
    });
  });
})();
