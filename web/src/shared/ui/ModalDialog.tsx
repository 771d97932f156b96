import type { FormEventHandler, HTMLAttributes, ReactNode, Ref } from "react";

import { useModalFocus } from "./useModalFocus";

export interface ModalDialogProps extends Omit<HTMLAttributes<HTMLElement>, "role" | "onKeyDown" | "onSubmit" | "title"> {
  // The dialog element: a form when Enter in a field submits it.
  as?: "div" | "form";
  onEscape: () => void;
  // Opened by something else than the user's step: it takes focus itself, never on an action.
  unasked?: boolean;
  // Drawn inside `tavelo-modal-backdrop`; a press on the backdrop itself calls `onBackdropPress`.
  backdrop?: boolean;
  onBackdropPress?: () => void;
  onSubmit?: FormEventHandler<HTMLFormElement>;
  children: ReactNode;
  [data: `data-${string}`]: string | undefined;
}

// Every modal dialog of the product: role, modal state and the shared focus rules in one place.
export function ModalDialog(props: ModalDialogProps) {
  const { as = "div", onEscape, unasked = false, backdrop = false, onBackdropPress, onSubmit, children, ...rest } = props;
  const { ref, onKeyDown } = useModalFocus<HTMLElement>(onEscape, { unasked });
  const attributes = { ...rest, role: "dialog", "aria-modal": true, tabIndex: -1, onKeyDown };
  const dialog =
    as === "form" ? (
      <form {...attributes} ref={ref as Ref<HTMLFormElement>} onSubmit={onSubmit}>
        {children}
      </form>
    ) : (
      <div {...attributes} ref={ref as Ref<HTMLDivElement>}>
        {children}
      </div>
    );
  if (!backdrop) return dialog;
  return (
    <div
      className="tavelo-modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onBackdropPress?.();
      }}
    >
      {dialog}
    </div>
  );
}
