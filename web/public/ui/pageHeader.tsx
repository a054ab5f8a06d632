// The header a view opens with: the eyebrow, the page's heading, the line under it and the view's actions.
import type { ReactNode } from "react";

export interface PageHeaderProps {
  eyebrow: ReactNode;
  title: ReactNode;
  text: ReactNode;
  /** The buttons at the header's end; without them the header holds only its texts. */
  actions?: ReactNode;
}

export function PageHeader({ eyebrow, title, text, actions }: PageHeaderProps) {
  return (
    <header className="page-header">
      <div className="page-header-text">
        <p className="eyebrow">{eyebrow}</p>
        <h1>{title}</h1>
        <p className="page-subtitle">{text}</p>
      </div>
      {actions && <div className="header-actions">{actions}</div>}
    </header>
  );
}
