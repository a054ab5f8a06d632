// The sidebar: brand, primary navigation, the shelf list with counts, account status and version.
import { BarChart3, FolderOpen, Handshake, Library, MessageSquareText, Plus, Sparkles, User, Wrench, type LucideIcon } from "lucide-react";
import { isSmartShelf, type Shelf } from "../../data/records/records";
import type { StorageKind } from "../../data/store/libraryRepository";
import { APP_VERSION } from "../../data/records/version";
import { accountStatusLines, type UserAccount } from "../account/accountStatus";
import { views, type ViewId } from "./viewIds";
import { useState, type KeyboardEvent } from "react";
import { rovingIndex } from "../../public/ui/rovingFocus";
import { libraryOpeningText } from "./libraryOpening";
// Drawn inline: as an image it was one more request before the first screen, and the browser built a
// document of its own to draw it while the first books waited.
import leafmarkMark from "./leafmarkMark.svg?raw";

const viewIcons: Record<ViewId, LucideIcon> = {
  library: Library,
  lending: Handshake,
  statistics: BarChart3,
  tools: Wrench,
  feedback: MessageSquareText,
  account: User,
};

export interface SidebarProps {
  currentView: ViewId;
  shelfFilter: string;
  shelves: Shelf[];
  shelfCounts: Map<string, number>;
  /** Until the whole library is read, its shelves and their counts are not known. */
  loading?: boolean;
  account?: UserAccount;
  storageKind?: StorageKind;
  syncing: boolean;
  lastSync?: string;
  onNavigate(view: ViewId): void;
  onOpenShelf(shelfId: string): void;
  onOpenShelfManager(): void;
}

export function Sidebar(props: SidebarProps) {
  const [statusLine, detailLine] = accountStatusLines(props);
  // The shelf list is one tab stop, so the view's own actions follow the navigation closely; arrows move within it.
  const [focusedShelf, setFocusedShelf] = useState(0);
  const tabStop = Math.min(focusedShelf, Math.max(props.shelves.length - 1, 0));
  const moveBetweenShelves = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = rovingIndex(event.key, tabStop, props.shelves.length, "vertical");
    if (next === undefined) return;
    event.preventDefault();
    setFocusedShelf(next);
    event.currentTarget.querySelectorAll<HTMLButtonElement>(".shelf-link")[next]?.focus();
  };
  const isActive = (view: ViewId) => props.currentView === view && (view !== "library" || props.shelfFilter === "all");
  return (
    <aside className="sidebar">
      <div className="brand">
        <span className="brand-mark" aria-hidden="true" dangerouslySetInnerHTML={{ __html: leafmarkMark }} />
        <div>
          <strong>Leafmark</strong>
          <span>Personal library</span>
        </div>
      </div>
      <nav className="primary-nav">
        {views.map((view) => {
          const Icon = viewIcons[view.id];
          return (
            <button key={view.id} type="button" className={isActive(view.id) ? "active" : undefined} onClick={() => props.onNavigate(view.id)}>
              <Icon size={18} aria-hidden="true" />
              {view.shortLabel ? (
                <>
                  <span className="desktop-nav-label">{view.label}</span>
                  <span className="mobile-nav-label">{view.shortLabel}</span>
                </>
              ) : (
                <span>{view.label}</span>
              )}
            </button>
          );
        })}
      </nav>
      <section className="sidebar-shelves">
        <div className="sidebar-heading">
          <span>Shelves</span>
          <button
            type="button"
            className="icon-button"
            title="Add or manage shelves"
            aria-label="Add or manage shelves"
            disabled={props.loading}
            onClick={props.onOpenShelfManager}
          >
            <Plus size={16} aria-hidden="true" />
          </button>
        </div>
        {props.loading ? (
          <p className="shelf-link">{libraryOpeningText}</p>
        ) : props.shelves.length === 0 ? (
          <button type="button" className="shelf-link" onClick={props.onOpenShelfManager}>
            Create your first shelf
          </button>
        ) : (
          <div className="shelf-list" role="toolbar" aria-label="Shelves" aria-orientation="vertical" onKeyDown={moveBetweenShelves}>
            {props.shelves.map((shelf, index) => {
              const Icon = isSmartShelf(shelf) ? Sparkles : FolderOpen;
              const active = props.currentView === "library" && props.shelfFilter === shelf.id;
              return (
                <button
                  key={shelf.id}
                  type="button"
                  className={active ? "shelf-link active" : "shelf-link"}
                  tabIndex={index === tabStop ? 0 : -1}
                  onFocus={() => setFocusedShelf(index)}
                  onClick={() => props.onOpenShelf(shelf.id)}
                >
                  <Icon size={16} aria-hidden="true" />
                  <span>{shelf.name}</span>
                  <small>{props.shelfCounts.get(shelf.id) ?? 0}</small>
                </button>
              );
            })}
          </div>
        )}
      </section>
      <div className="sidebar-spacer" />
      <button type="button" className="local-mode account-status-button" onClick={() => props.onNavigate("account")}>
        <span className={props.account ? "online-dot cloud-online" : "online-dot"} />
        <span>
          <strong>{statusLine}</strong>
          <small>{detailLine}</small>
        </span>
      </button>
      <div className="app-version" title={`Leafmark ${APP_VERSION}`}>
        v{APP_VERSION}
      </div>
    </aside>
  );
}
