// The pages of the `account` section.
export function AccountPages() {
  return <section className="account-pages" />;
}
