// What a view that needs the whole library shows until it has been read: its heading and the
// library's loading line, so no figure of a part of the library is ever taken for the whole.
export const libraryOpeningText = "Opening your library…";

export function LibraryOpening(props: { view: string; eyebrow: string; title: string }) {
  return (
    <section className={`view ${props.view}-view`} data-view={props.view} aria-busy="true">
      <header className="page-header">
        <div className="page-header-text">
          <p className="eyebrow">{props.eyebrow}</p>
          <h1>{props.title}</h1>
          <p className="page-subtitle">{libraryOpeningText}</p>
        </div>
      </header>
    </section>
  );
}
