// The application frame; its sections arrive with their features and show an empty state
// until then.
export function App() {
  return (
    <div className="app-frame">
      <header className="app-titlebar">
        <span className="app-titlebar__title">Tavelo Desktop</span>
      </header>
      <div className="app-body app-body--empty">
        <main className="app-empty-state">
          <p className="muted">Noch nichts zu sehen.</p>
        </main>
      </div>
    </div>
  );
}
