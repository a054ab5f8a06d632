// Containers for the views and dialogs that are filled in by their own modules.
import type { ReactNode } from "react";

export function ViewContainer({ name, title, children }: { name: string; title: string; children?: ReactNode }) {
  return (
    <section className={`view ${name}`} data-view={name}>
      <header className="view-header">
        <h1>{title}</h1>
      </header>
      {children}
    </section>
  );
}
