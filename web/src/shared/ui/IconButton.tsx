import type { ButtonHTMLAttributes, ReactNode, Ref } from "react";

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> {
  label: string;
  variant?: string;
  className?: string;
  children?: ReactNode;
  ref?: Ref<HTMLButtonElement>;
}

export function IconButton({
  label,
  variant = "ghost",
  className = "",
  children,
  ...rest
}: IconButtonProps) {
  const classes = `icon-button icon-button--${variant}${className ? ` ${className}` : ""}`;
  return (
    <button {...rest} type="button" className={classes} aria-label={label} title={label}>
      {children}
    </button>
  );
}
