import type { ReactNode } from "react";

import { ModalDialog as SharedModalDialog } from "../../shared/ui/ModalDialog";

export interface ModalDialogProps {
  className: string;
  title: string;
  onEscape: () => void;
  children: ReactNode;
}

// The workspace's dialogs: the shared dialog on a backdrop, named by its title.
export function ModalDialog({ className, title, onEscape, children }: ModalDialogProps) {
  return (
    <SharedModalDialog backdrop className={`tavelo-modal ${className}`} aria-label={title} onEscape={onEscape}>
      {children}
    </SharedModalDialog>
  );
}
