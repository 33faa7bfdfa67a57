// What a floor draws around its stage, read off the page in the state it
// stands beside: the page as it is drawn (its body's elements with their
// inline styles, the document's attributes and every style rule in force),
// its largest canvas, the stage, left as a placeholder the floor's canvas
// takes, the other canvases as pictures of what they hold. An expression
// whose value is that JSON-ready record, for page.evaluate and the driver's
// eval alike (bench/floors/around.js puts it up).
(() => {
  const area = (c) => c.clientWidth * c.clientHeight;
  const canvases = [...document.querySelectorAll("canvas")];
  const stage = canvases.reduce((a, b) => (area(b) > area(a) ? b : a));
  const body = document.body.cloneNode(true);
  const copies = [...body.querySelectorAll("canvas")];
  canvases.forEach((canvas, i) => {
    const copy = copies[i];
    const place = document.createElement(canvas === stage ? "div" : "img");
    for (const { name, value } of canvas.attributes) place.setAttribute(name, value);
    place.style.width = `${canvas.clientWidth}px`;
    place.style.height = `${canvas.clientHeight}px`;
    if (canvas === stage) place.setAttribute("data-floor-stage", "");
    else {
      try {
        place.src = canvas.toDataURL();
      } catch {
        // a canvas that cannot be read stays an empty box of its size
      }
    }
    copy.replaceWith(place);
  });
  for (const script of body.querySelectorAll("script")) script.remove();
  const rules = (sheets) =>
    [...sheets].flatMap((sheet) => {
      try {
        return [...sheet.cssRules].map((rule) => rule.cssText);
      } catch {
        return [];
      }
    });
  const attributes = (element) => Object.fromEntries([...element.attributes].map(({ name, value }) => [name, value]));
  return {
    html: body.innerHTML,
    css: [...rules(document.styleSheets), ...rules(document.adoptedStyleSheets ?? [])].join("\n"),
    htmlAttributes: attributes(document.documentElement),
    bodyAttributes: attributes(document.body),
    stage: { className: stage.getAttribute("class"), style: stage.getAttribute("style") },
  };
})()
