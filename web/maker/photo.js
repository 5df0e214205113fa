/*
 * A photo made ready for a pack: decoded with its EXIF orientation applied, so a phone's
 * sideways photo comes out upright, scaled to at most MAX_SIDE pixels a side, and encoded
 * as JPEG again, which keeps none of the original's metadata (no place, no camera).
 */
export const MAX_SIDE = 1600;
const JPEG_QUALITY = 0.9;

function canvasOf(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

// Resolves to { bytes (Uint8Array, JPEG), width, height, canvas (the upright picture) };
// rejects when the file is no picture the browser can read.
export async function uprightPhoto(file) {
  const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  try {
    const scale = Math.min(1, MAX_SIDE / Math.max(bitmap.width, bitmap.height));
    const width = Math.max(1, Math.round(bitmap.width * scale));
    const height = Math.max(1, Math.round(bitmap.height * scale));
    const canvas = canvasOf(width, height);
    const context = canvas.getContext('2d');
    // A transparent PNG turns white, as on the game's board.
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
    context.imageSmoothingQuality = 'high';
    context.drawImage(bitmap, 0, 0, width, height);
    const blob = await new Promise((resolve, reject) => {
      canvas.toBlob((made) => (made ? resolve(made) : reject(new Error('no JPEG'))), 'image/jpeg', JPEG_QUALITY);
    });
    return { bytes: new Uint8Array(await blob.arrayBuffer()), width, height, canvas };
  } finally {
    bitmap.close();
  }
}

// A copy of `source` fitted into `width` x `height` (for the list and the preview).
export function drawFitted(target, source) {
  const context = target.getContext('2d');
  context.clearRect(0, 0, target.width, target.height);
  if (!source) return;
  const scale = Math.min(target.width / source.width, target.height / source.height, 1);
  const w = Math.round(source.width * scale);
  const h = Math.round(source.height * scale);
  context.drawImage(source, Math.round((target.width - w) / 2), Math.round((target.height - h) / 2), w, h);
}
