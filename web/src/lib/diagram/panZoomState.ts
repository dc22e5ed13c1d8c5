// Pan and zoom of the preview's SVG element: one controller per main page,
// shared by the preview, its toolbar and presentation mode. Every view change
// is reported, at most once per 200 ms, so that the diagram state keeps it.
import svgPanZoom from 'svg-pan-zoom';
import Hammer from 'hammerjs';
import type { Pan } from './types';
import { throttle } from './throttle';

const resetZoom = 0.875;

const isFiniteNumber = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n);

/** Touch pan and pinch through Hammer.js in place of the library's own touch listeners. */
function touchHandler(): SvgPanZoom.CustomEventHandler {
  let hammer: HammerManager | undefined;
  return {
    haltEventListeners: ['touchstart', 'touchend', 'touchmove', 'touchleave', 'touchcancel'],
    init(options) {
      const instance = options.instance;
      let startZoom = 1;
      let last = { x: 0, y: 0 };
      hammer = new Hammer(options.svgElement as unknown as HTMLElement);
      hammer.get('pinch').set({ enable: true });
      const panBy = (event: HammerInput) => {
        instance.panBy({ x: event.deltaX - last.x, y: event.deltaY - last.y });
        last = { x: event.deltaX, y: event.deltaY };
      };
      hammer.on('panstart', () => (last = { x: 0, y: 0 }));
      hammer.on('panstart panmove', panBy);
      hammer.on('pinchstart', () => {
        startZoom = instance.getZoom();
        last = { x: 0, y: 0 };
      });
      hammer.on('pinchstart pinchmove', (event) => {
        instance.zoomAtPoint(startZoom * event.scale, { x: event.center.x, y: event.center.y });
        panBy(event);
      });
      options.svgElement.addEventListener('touchmove', (event) => event.preventDefault());
    },
    destroy() {
      hammer?.destroy();
      hammer = undefined;
    },
  };
}

export class PanZoomState {
  pan: Pan | undefined;
  zoom: number | undefined;
  pzoom: SvgPanZoom.Instance | undefined;
  isDirty = false;
  svgEl: SVGSVGElement | undefined;
  readonly isPanEnabled = true;
  onPanZoomChange: ((pan: Pan, zoom: number) => void) | undefined;
  readonly resizeObserver: ResizeObserver;
  readonly notifyViewportChange = throttle((pan: Pan, zoom: number) => this.onPanZoomChange?.(pan, zoom), 200);

  constructor() {
    this.resizeObserver = new ResizeObserver((entries) => {
      const box = entries.at(-1)?.contentRect;
      if (!box || box.width === 0 || box.height === 0) return;
      this.resize();
      if (!this.isDirty) this.reset();
    });
  }

  /** Attaches pan and zoom to a freshly drawn element and restores the given view, or fits it. */
  updateElement(svgEl: SVGSVGElement, { pan, zoom }: { pan?: Pan; zoom?: number }): void {
    // A view report still pending belongs to the drawing being replaced.
    this.notifyViewportChange.cancel();
    this.svgEl = svgEl;
    this.pzoom?.destroy();
    // The library fits the element while it is created; only the view that
    // follows (restored or reset) is the user's.
    let attached = false;
    this.pzoom = svgPanZoom(svgEl, {
      fit: true,
      center: true,
      minZoom: 0.2,
      maxZoom: 12,
      zoomScaleSensitivity: 0.2,
      controlIconsEnabled: false,
      panEnabled: true,
      zoomEnabled: true,
      dblClickZoomEnabled: false,
      customEventsHandler: touchHandler(),
      onPan: (newPan) => {
        if (!attached) return;
        this.pan = { x: newPan.x, y: newPan.y };
        this.zoom = this.pzoom?.getZoom() ?? this.zoom;
        this.isDirty = true;
        if (this.zoom !== undefined) this.notifyViewportChange(this.pan, this.zoom);
      },
      onZoom: (newZoom) => {
        if (!attached) return;
        this.zoom = newZoom;
        const current = this.pzoom?.getPan();
        if (current) this.pan = { x: current.x, y: current.y };
        this.isDirty = true;
        if (this.pan) this.notifyViewportChange(this.pan, this.zoom);
      },
    });
    attached = true;
    this.pzoom.disableDblClickZoom();
    this.resizeObserver.disconnect();
    this.resizeObserver.observe(svgEl);
    if (isFiniteNumber(zoom) && zoom !== 0 && pan && isFiniteNumber(pan.x) && isFiniteNumber(pan.y)) {
      this.restorePanZoom(pan, zoom);
    } else {
      this.reset();
    }
    if (this.isPanEnabled) {
      this.pzoom.enablePan();
      this.pzoom.enableZoom();
    } else {
      this.pzoom.disablePan();
      this.pzoom.disableZoom();
    }
    if (pan === undefined && zoom === undefined) this.reset();
  }

  restorePanZoom(pan: Pan, zoom: number): void {
    if (!this.pzoom) {
      console.log('PanZoomState.restorePanZoom: pzoom is not initialized');
      return;
    }
    this.pzoom.zoom(zoom);
    this.pzoom.pan(pan);
  }

  /** Fits and centres the diagram, then shows it at 0.875 of the fitted size. */
  reset(): void {
    if (!this.pzoom) return;
    this.pzoom.reset();
    this.pzoom.zoom(resetZoom);
    this.isDirty = false;
  }

  zoomIn(): void {
    this.pzoom?.zoomIn();
  }

  zoomOut(): void {
    this.pzoom?.zoomOut();
  }

  /**
   * Lets the library measure the element again; an untouched view is fitted
   * anew, a view the user panned or zoomed is kept (the library's own
   * re-measuring fits it).
   */
  resize(): void {
    const pzoom = this.pzoom;
    if (!pzoom || !this.svgEl) return;
    const box = this.svgEl.getBoundingClientRect();
    if (box.width !== 0 && box.height !== 0) {
      const kept = this.isDirty ? { pan: pzoom.getPan(), zoom: pzoom.getZoom() } : undefined;
      pzoom.resize();
      if (kept) this.restorePanZoom(kept.pan, kept.zoom);
    }
    if (!this.isDirty) this.reset();
  }
}
