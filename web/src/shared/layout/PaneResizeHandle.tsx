import { useRef, useState } from "react";
import type { KeyboardEvent, PointerEvent } from "react";

export interface PaneResizeHandleProps {
  className: string;
  label: string;
  width: number;
  minimum: number;
  maximum: number;
  // +1 when dragging to the right widens the pane, -1 for a pane on the right edge.
  direction?: 1 | -1;
  onChange: (width: number) => void;
  onReset: () => void;
}

const KEY_STEP = 16;

interface Drag {
  pointerId: number;
  startX: number;
  startWidth: number;
}

export function PaneResizeHandle({
  className,
  label,
  width,
  minimum,
  maximum,
  direction = 1,
  onChange,
  onReset,
}: PaneResizeHandleProps) {
  const drag = useRef<Drag | null>(null);
  const [dragging, setDragging] = useState(false);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    drag.current = { pointerId: event.pointerId, startX: event.clientX, startWidth: width };
    // Capture keeps the drag alive when the pointer leaves the thin strip.
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDragging(true);
    event.preventDefault();
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    onChange(current.startWidth + (event.clientX - current.startX) * direction);
  };

  const endDrag = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    drag.current = null;
    setDragging(false);
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "ArrowRight") onChange(width + KEY_STEP * direction);
    else if (event.key === "ArrowLeft") onChange(width - KEY_STEP * direction);
    else if (event.key === "Home") onReset();
    else return;
    event.preventDefault();
  };

  return (
    <div
      className={`pane-resize-handle ${className}`}
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={width}
      aria-valuemin={minimum}
      aria-valuemax={maximum}
      tabIndex={0}
      data-dragging={dragging ? "true" : undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onKeyDown={onKeyDown}
      onDoubleClick={onReset}
    />
  );
}
