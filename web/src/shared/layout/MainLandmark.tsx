import { createContext, useContext } from "react";
import type { HTMLAttributes } from "react";

const InsideMain = createContext(false);

// A screen's main landmark. Screens nest (a board inside the workspace frame), but a window has
// one main landmark: an inner screen then draws the same element without the landmark.
export function MainLandmark(props: HTMLAttributes<HTMLElement>) {
  const inside = useContext(InsideMain);
  return <InsideMain value={true}>{inside ? <div {...props} /> : <main {...props} />}</InsideMain>;
}
