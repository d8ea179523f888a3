// Lets a test page ask this extension to try the Talvex host: post {otherExtension: "try"}.
window.addEventListener("message", (event) => {
  if (event.source !== window || !event.data || event.data.otherExtension !== "try") return;
  chrome.runtime.sendMessage({ tryTalvexHost: true })
    .then((answer) => window.postMessage({ otherExtension: "answer", answer }, location.origin));
});
