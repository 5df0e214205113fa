/*
 * The texts over the game's boxes (the state's content blocks), laid out in game pixels
 * in the layer scaled with the canvas.
 */
import { currentScale, onScaleChange } from '../canvas.js';
import { asColor, asNumber, asText, blockList } from '../contract.js';
import { byId } from '../dom.js';

// A block's text is never shown smaller than MIN_BLOCK_PX on the screen when it still
// fits its box at that size (a small phone, a zoomed page); otherwise, as large as
// fits, never below the game's own size.
const MIN_BLOCK_PX = 30;

const container = byId('blocks');

function overflows(node) {
  return node.scrollHeight > node.clientHeight + 1 || node.scrollWidth > node.clientWidth + 1;
}

function fitBlock(node) {
  const scale = currentScale();
  const base = Number(node.dataset.fontSize) || 49;
  node.dataset.fitScale = String(scale);
  const wanted = scale > 0 ? MIN_BLOCK_PX / scale : base;
  if (wanted <= base) {
    node.style.fontSize = `${base}px`;
    return;
  }
  node.style.fontSize = `${wanted}px`;
  if (!overflows(node)) return;
  let low = base;
  let high = wanted;
  for (let i = 0; i < 6; i++) {
    const mid = (low + high) / 2;
    node.style.fontSize = `${mid}px`;
    if (overflows(node)) high = mid;
    else low = mid;
  }
  node.style.fontSize = `${low}px`;
}

function fitAllBlocks() {
  for (const node of container.children) fitBlock(node);
}

onScaleChange(fitAllBlocks);

function drawBlock(node, block) {
  const fontSize = Math.max(1, asNumber(block.fontSize, 49));
  const lineHeight = asNumber(block.lineHeight, 1.25);
  const style = node.style;
  style.left = `${asNumber(block.x, 0)}px`;
  style.top = `${asNumber(block.y, 0)}px`;
  style.width = `${Math.max(0, asNumber(block.w, 0))}px`;
  style.height = `${Math.max(0, asNumber(block.h, 0))}px`;
  style.padding = `${Math.max(0, asNumber(block.paddingY, 0))}px ${Math.max(0, asNumber(block.paddingX, 0))}px`;
  node.dataset.fontSize = String(fontSize);
  style.fontSize = `${fontSize}px`;
  style.fontWeight = String(Math.min(900, Math.max(100, Math.round(asNumber(block.fontWeight, 800)))));
  style.lineHeight = String(lineHeight > 0 ? lineHeight : 1.25);
  style.color = asColor(block.color, '#38302a');
  style.backgroundColor = asColor(block.bgColor, '');
  const border = asColor(block.borderColor, '');
  style.border = border ? `2px solid ${border}` : '';
  const text = asText(block.text);
  const changed = node.textContent !== text;
  if (changed) node.textContent = text;
  if (changed || node.dataset.fitScale !== String(currentScale())) fitBlock(node);
}

export function drawBlocks(blocks) {
  const list = blockList(blocks);
  while (container.children.length > list.length) container.removeChild(container.lastChild);
  list.forEach((block, i) => {
    let node = container.children[i];
    if (!node) {
      node = document.createElement('div');
      node.className = 'block';
      container.appendChild(node);
    }
    drawBlock(node, block);
  });
}
