// Puts a floor's canvas in the page its state draws around the stage: with
// ?around=NAME, the record bench/floors/snapshot.js read off that state
// (around/NAME.json beside the floors) becomes the floor's document, and its
// canvas takes the stage's place in it; without, the canvas fills the window.
// The page's elements stand still (what moves is its stage) and are drawn by
// the browser as the page's are: the same styles, sizes and pictures.
export function putUp(canvas) {
  document.body.appendChild(canvas);
  const name = new URLSearchParams(location.search).get("around");
  if (!name) return;
  fetch(new URL(`around/${encodeURIComponent(name)}.json`, location.href))
    .then((reply) => reply.json())
    .then(({ html, css, htmlAttributes, bodyAttributes, stage }) => {
      for (const [key, value] of Object.entries(htmlAttributes)) document.documentElement.setAttribute(key, value);
      for (const [key, value] of Object.entries(bodyAttributes)) document.body.setAttribute(key, value);
      const style = document.createElement("style");
      style.textContent = css;
      document.head.append(style);
      document.body.innerHTML = html;
      const place = document.querySelector("[data-floor-stage]");
      if (stage.className) canvas.setAttribute("class", stage.className);
      canvas.style.cssText = `${stage.style ?? ""};${canvas.style.cssText}`;
      place.replaceWith(canvas);
      window.__floorAround = true;
    });
}
