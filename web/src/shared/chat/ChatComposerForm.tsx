import type {
  ClipboardEvent,
  FormEvent,
  KeyboardEvent,
  ReactNode,
  Ref,
  TextareaHTMLAttributes,
} from "react";

import { pastedMediaFiles, refusedPastedFiles } from "../clipboardStaging";

export type ComposerInputProps = Omit<
  TextareaHTMLAttributes<HTMLTextAreaElement>,
  "value" | "onChange" | "maxLength" | "readOnly"
>;

export interface ChatComposerFormProps {
  value: string;
  onValueChange: (value: string) => void;
  onSend: () => void;
  canSubmit: boolean;
  disabled?: boolean;
  busy?: boolean;
  maxLength?: number;
  inputRef?: Ref<HTMLTextAreaElement>;
  inputProps?: ComposerInputProps;
  className?: string;
  beforeInput?: ReactNode;
  children?: ReactNode;
  // The accepted media of a paste, and the pasted files that are not taken.
  onPasteMedia?: (files: File[], refused: File[]) => void;
}

// An input method composing text owns Enter; key code 229 marks its key events in some engines.
function isComposing(event: KeyboardEvent<HTMLTextAreaElement>): boolean {
  return event.nativeEvent.isComposing || event.keyCode === 229;
}

// The message field of the chat screens: Enter sends, Shift+Enter breaks the line, pasted
// media go to the caller instead of into the text.
export function ChatComposerForm(props: ChatComposerFormProps) {
  const {
    value,
    onValueChange,
    onSend,
    canSubmit,
    disabled = false,
    busy = false,
    maxLength,
    inputRef,
    inputProps = {},
    className,
    beforeInput,
    children,
    onPasteMedia,
  } = props;
  const { rows = 1, onKeyDown, onPaste, ...restInput } = inputProps;
  const sendable = !disabled && !busy && canSubmit;

  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (sendable) onSend();
  };

  const onKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    onKeyDown?.(event);
    if (event.defaultPrevented) return;
    if (event.key !== "Enter" || event.shiftKey || isComposing(event)) return;
    event.preventDefault();
    if (sendable) event.currentTarget.form?.requestSubmit();
  };

  const onPasteEvent = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    onPaste?.(event);
    if (event.defaultPrevented || disabled || busy || !onPasteMedia) return;
    const files = pastedMediaFiles(event.clipboardData);
    const refused = refusedPastedFiles(event.clipboardData);
    if (files.length === 0 && refused.length === 0) return;
    if (files.length > 0) event.preventDefault();
    onPasteMedia(files, refused);
  };

  return (
    <form className={className} data-tavelo-chat-composer="v1" onSubmit={onSubmit}>
      {beforeInput}
      <textarea
        {...restInput}
        ref={inputRef}
        rows={rows}
        value={value}
        maxLength={maxLength}
        readOnly={busy}
        aria-busy={busy || undefined}
        onChange={(event) => {
          if (!disabled && !busy) onValueChange(event.target.value);
        }}
        onKeyDown={onKey}
        onPaste={onPasteEvent}
      />
      {children}
    </form>
  );
}
