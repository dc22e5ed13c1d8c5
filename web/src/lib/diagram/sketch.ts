// The hand-drawn look: the drawn SVG is redrawn by svg2roughjs and the sketch
// takes the diagram's place in the container.
import { Svg2Roughjs } from 'svg2roughjs';

/** Replaces `source` (a child of `container`) by its sketch and returns the sketch. */
export async function sketchInPlace(container: HTMLElement, source: SVGSVGElement): Promise<SVGSVGElement> {
  const sketcher = new Svg2Roughjs(container as HTMLDivElement);
  sketcher.svg = source;
  await sketcher.sketch();
  source.remove();
  const sketch = container.querySelector<SVGSVGElement>(':scope > svg');
  if (!sketch) throw new Error('sketch not found');
  const width = sketch.getAttribute('width');
  const height = sketch.getAttribute('height');
  sketch.id = 'graph-div';
  sketch.setAttribute('width', '100%');
  sketch.setAttribute('height', '100%');
  sketch.setAttribute('viewBox', `0 0 ${width} ${height}`);
  sketch.style.maxWidth = '100%';
  return sketch;
}
