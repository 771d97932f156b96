import type { ReactNode } from "react";

import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";

// The shared notice and error at the top of a page.
export function AccountMessages({ notice, error }: { notice: string; error: string }) {
  const { t } = useLocale();
  return (
    <>
      {notice ? (
        <p className="inline-success" role="status">
          {notice}
        </p>
      ) : null}
      {error ? (
        <p className="inline-error" role="alert">
          {readableFailure(error, t)}
        </p>
      ) : null}
    </>
  );
}

export function AccountHeader({
  title,
  subtitle,
  children,
}: {
  title: string;
  subtitle?: string;
  children?: ReactNode;
}) {
  return (
    <header className="surface-header account-header">
      <div className="account-header__titles">
        <h1>{title}</h1>
        {subtitle ? <p className="muted">{subtitle}</p> : null}
      </div>
      {children ? <div className="account-header__actions">{children}</div> : null}
    </header>
  );
}

export function AccountSection({
  title,
  description,
  children,
}: {
  title: string;
  description?: string;
  children: ReactNode;
}) {
  return (
    <section className="account-section">
      <h2 className="account-section__title">{title}</h2>
      {description ? <p className="account-section__description muted">{description}</p> : null}
      {children}
    </section>
  );
}

export interface AccountSwitchProps {
  label: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
}

export function AccountSwitch({ label, checked, disabled, onChange }: AccountSwitchProps) {
  return (
    <label className="account-switch">
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="account-switch__track" aria-hidden="true" />
      <span className="account-switch__label">{label}</span>
    </label>
  );
}
