// The screen shown inside the shell while signed out.
export function LoginScreen() {
  return <section className="desktop-login" />;
}
