// The picture's canvas, drawn from a worker that was given it
// (transferControlToOffscreen). The page's main thread then has no animation
// frames of its own to go through: this worker's frames pace the run. The page
// sends each changed rectangle with a wish for the next frame; the worker draws
// the rectangle and answers "frame" at its next animation frame.
'use strict';
let canvas = null;
let context = null;
let frameAsked = false;

function answerFrame() {
  frameAsked = false;
  postMessage('frame');
}

onmessage = (event) => {
  const message = event.data;
  if (message.canvas) {
    canvas = message.canvas;
    context = canvas.getContext('2d', { alpha: false, desynchronized: true });
    return;
  }
  if (message.pixels) {
    if (canvas.width !== message.width || canvas.height !== message.height) {
      canvas.width = message.width;
      canvas.height = message.height;
    }
    const { left, top, right, bottom } = message;
    context.putImageData(new ImageData(message.pixels, right - left, bottom - top), left, top);
  }
  if (message.frame && !frameAsked) {
    frameAsked = true;
    requestAnimationFrame(answerFrame);
  }
};
