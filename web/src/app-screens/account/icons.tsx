// Line icons of the account pages, drawn in the current text colour.
const paths = {
  mail: "M4 6h16v12H4z M4 7l8 6 8-6",
  phone: "M8 3h8v18H8z M11 18h2",
  key: "M14 10a4 4 0 1 1-8 0 4 4 0 0 1 8 0z M14 10h7 M18 10v3 M21 10v2",
  signOut: "M10 4H5v16h5 M14 8l4 4-4 4 M18 12H9",
} as const;

export type AccountIconName = keyof typeof paths;

export function AccountIcon({ name }: { name: AccountIconName }) {
  return (
    <svg className="account-icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path d={paths[name]} />
    </svg>
  );
}
