/*
 * Small helpers over the page's own elements, shared by the modules that draw them.
 */

export const byId = (id) => document.getElementById(id);

// Whether the page shows its large text (the carer's text_size = large), which the game
// then lays its screens out for too.
export const largeTextShown = () => document.documentElement.classList.contains('large-text');

// Whether a node is in the page and neither it nor any parent is hidden.
export function isShown(node) {
  for (let n = node; n && n !== document.body; n = n.parentElement) {
    if (n.hidden) return false;
  }
  return !!node && node.isConnected;
}

// Makes `container` hold one `tagName` child per line, each with its line's text,
// touching only what changed.
export function fillLines(container, lines, tagName) {
  const children = container.children;
  while (children.length > lines.length) container.removeChild(container.lastChild);
  lines.forEach((text, i) => {
    let line = children[i];
    if (!line) {
      line = document.createElement(tagName);
      container.appendChild(line);
    }
    if (line.textContent !== text) line.textContent = text;
  });
}

// Focuses a node without scrolling the page to it, where the browser can.
export function focusNode(node) {
  try {
    node.focus({ preventScroll: true });
  } catch {
    node.focus();
  }
}

// A new element with a class (or none) and a text (or none).
export function make(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// Scrolls a dialog's scrolling text (.dialog-scroll) round a node just far enough to show
// it whole (or its top, when it is higher than the box), so a control reached by Tab is
// never out of view. Nothing else scrolls.
export function revealInScrollBox(node) {
  const box = node && node.closest ? node.closest('.dialog-scroll') : null;
  if (!box || box === node) return;
  const r = node.getBoundingClientRect();
  const b = box.getBoundingClientRect();
  const room = 8;
  if (r.top < b.top + room || r.height > b.height - 2 * room) box.scrollTop -= b.top + room - r.top;
  else if (r.bottom > b.bottom - room) box.scrollTop += r.bottom - (b.bottom - room);
}
