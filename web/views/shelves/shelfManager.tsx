// The shelf manager dialog: creating and editing regular and smart shelves, their order and deletion.
import { useCallback, useEffect, useId, useMemo, useRef, useState, type ReactNode } from "react";
import { ArrowDown, ArrowUp, FolderOpen, Pencil, Sparkles, Trash2 } from "lucide-react";
import { isSmartShelf, sortShelves, type Book, type Shelf, type ShelfRuleGroup } from "../../data/records/records";
import { copyRuleGroups, editableRuleGroups, newRuleGroup, ruleGroupsComplete, shelfMatcher, shelfMembership } from "../../data/shelves/shelfRules";
import { bookCountText, type ShelfTemplate } from "../../data/shelves/shelfRulesActions";
import { nowIso, randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";
import { RuleBuilder } from "./ruleBuilder";
import { failureText } from "../../data/records/failureText";
import { Dialog } from "../../public/ui/dialog";

export interface ShelfManagerProps {
  books: readonly Book[];
  /** The library state's shelves; the dialog reads the current record from here when it saves. */
  shelves: readonly Shelf[];
  onCreate: (name: string, template: ShelfTemplate) => Promise<unknown>;
  onUpdate: (shelf: Shelf) => Promise<unknown>;
  onReorder: (shelves: Shelf[]) => Promise<unknown>;
  onDelete: (shelf: Shelf) => Promise<unknown> | void;
  onClose: () => void;
  clock?: Clock;
  newId?: IdSource;
}

type ShelfType = "manual" | "smart";

const hasRuleGroups = (shelf: Shelf) => Array.isArray(shelf.ruleGroups) && shelf.ruleGroups.length > 0;

export function ShelfManager({ books, shelves, onCreate, onUpdate, onReorder, onDelete, onClose, clock = systemClock, newId = randomId }: ShelfManagerProps) {
  const titleId = useId();
  const nameField = useRef<HTMLInputElement>(null);
  const [name, setName] = useState("");
  const [type, setType] = useState<ShelfType>("manual");
  const [match, setMatch] = useState("any");
  const [groups, setGroups] = useState<ShelfRuleGroup[]>(() => [newRuleGroup("all", newId)]);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [reordering, setReordering] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Flags read synchronously, so a second press before the next render cannot start a second write.
  const busy = useRef({ saving: false, reordering: false });

  const ordered = useMemo(() => sortShelves(shelves), [shelves]);
  const { bookCounts } = useMemo(() => shelfMembership(books, ordered), [books, ordered]);
  const smart = type === "smart";
  const complete = ruleGroupsComplete(groups);
  const matchCount = useMemo(() => {
    if (!smart || !complete) return 0;
    const onPreview = shelfMatcher({ id: "preview", name: "", kind: "smart", match, ruleGroups: groups, createdAt: "", updatedAt: "" });
    return books.filter(onPreview).length;
  }, [smart, complete, match, groups, books]);
  const trimmedName = name.trim();
  const canSave = trimmedName !== "" && !saving && (!smart || complete);

  useEffect(() => nameField.current?.focus(), []);

  const clearForm = useCallback(() => {
    setEditingId(null);
    setName("");
    setType("manual");
    setMatch("any");
    setGroups([newRuleGroup("all", newId)]);
  }, [newId]);

  // A shelf deleted while it is being edited (here or by a sync) leaves nothing to save into.
  useEffect(() => {
    if (editingId !== null && !shelves.some((shelf) => shelf.id === editingId)) clearForm();
  }, [editingId, shelves, clearForm]);

  const editedRecord = (current: Shelf): Shelf => {
    const { rules: _legacyRules, match: _match, ruleGroups: _groups, ...rest } = current;
    const record: Shelf = { ...rest, name: trimmedName, updatedAt: nowIso(clock) };
    if (smart) {
      record.match = match;
      record.ruleGroups = copyRuleGroups(groups);
    }
    return record;
  };

  const save = async () => {
    if (trimmedName === "" || (smart && !complete) || busy.current.saving) return;
    busy.current.saving = true;
    setSaving(true);
    setError(null);
    try {
      if (editingId !== null) {
        const current = shelves.find((shelf) => shelf.id === editingId);
        if (!current) throw new Error();
        await onUpdate(editedRecord(current));
      } else {
        const template: ShelfTemplate = smart ? { kind: "smart", match, ruleGroups: copyRuleGroups(groups) } : { kind: "manual" };
        await onCreate(trimmedName, template);
      }
      clearForm();
    } catch (failure) {
      setError(failureText(failure, "Could not save this shelf."));
    } finally {
      busy.current.saving = false;
      setSaving(false);
    }
  };

  const startEdit = (shelf: Shelf) => {
    setEditingId(shelf.id);
    setName(String(shelf.name ?? ""));
    setType(isSmartShelf(shelf) ? "smart" : "manual");
    setMatch(hasRuleGroups(shelf) && typeof shelf.match === "string" && shelf.match !== "" ? shelf.match : "any");
    setGroups(editableRuleGroups(shelf, newId));
    setError(null);
    nameField.current?.focus();
  };

  const move = async (index: number, step: -1 | 1) => {
    const target = index + step;
    if (target < 0 || target >= ordered.length || busy.current.reordering) return;
    const list = [...ordered];
    [list[index], list[target]] = [list[target], list[index]];
    busy.current.reordering = true;
    setReordering(true);
    setError(null);
    try {
      await onReorder(list);
    } catch (failure) {
      setError(failureText(failure, "Could not reorder shelves."));
    } finally {
      busy.current.reordering = false;
      setReordering(false);
    }
  };

  const remove = async (shelf: Shelf) => {
    try {
      await onDelete(shelf);
    } catch (failure) {
      setError(failureText(failure, "Could not delete this shelf."));
    }
  };

  return (
    <Dialog className="modal shelf-manager-modal" labelledBy={titleId} eyebrow="Organize your library" title="Add &amp; manage shelves" onDismiss={onClose}>
      <p className="modal-intro">
        Regular shelves are collections you assign by hand. Smart shelves are saved rules that update automatically as your library changes. Smart shelves can
        combine parenthesized rule groups with AND/OR logic. Use the arrows below to choose the order shown throughout Leafmark.
      </p>

      <div className="shelf-type-toggle" role="group" aria-label="Shelf type">
        <ShelfTypeButton
          active={!smart}
          disabled={editingId !== null}
          icon={<FolderOpen size={18} aria-hidden="true" />}
          label="Regular shelf"
          note="Choose the books yourself"
          onClick={() => setType("manual")}
        />
        <ShelfTypeButton
          active={smart}
          disabled={editingId !== null}
          icon={<Sparkles size={18} aria-hidden="true" />}
          label="Smart shelf"
          note="Automatically matches Boolean rules"
          onClick={() => setType("smart")}
        />
      </div>

      <div className="shelf-add-row">
        <input
          ref={nameField}
          type="text"
          value={name}
          placeholder={smart ? "Smart shelf name" : "Shelf name"}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !smart) {
              event.preventDefault();
              void save();
            }
          }}
        />
        <button type="button" className="primary-button" disabled={!canSave} onClick={() => void save()}>
          {editingId !== null ? "Save shelf" : "Add shelf"}
        </button>
        {editingId !== null && (
          <button
            type="button"
            className="secondary-button"
            onClick={() => {
              clearForm();
              setError(null);
            }}
          >
            Cancel edit
          </button>
        )}
      </div>

      {error !== null && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}

      {smart && (
        <>
          <RuleBuilder match={match} groups={groups} onMatchChange={setMatch} onGroupsChange={setGroups} newId={newId} />
          <p className="shelf-match-count">{`Currently matches ${bookCountText(matchCount, matchCount.toLocaleString())}`}</p>
        </>
      )}

      {ordered.length === 0 ? (
        <p className="empty-note">You haven't created any shelves yet.</p>
      ) : (
        <ul className="shelf-manager-list">
          {ordered.map((shelf, index) => {
            const isSmart = isSmartShelf(shelf);
            const count = bookCounts.get(shelf.id) ?? 0;
            return (
              <li key={shelf.id} className="shelf-manager-item">
                <span className={isSmart ? "shelf-icon smart" : "shelf-icon"}>
                  {isSmart ? <Sparkles size={18} aria-hidden="true" /> : <FolderOpen size={18} aria-hidden="true" />}
                </span>
                <span className="shelf-manager-text">
                  <strong>{shelf.name}</strong>
                  <small>{`${bookCountText(count)} · ${isSmart ? "smart shelf" : "regular shelf"}`}</small>
                </span>
                <span className="shelf-manager-actions">
                  <IconAction
                    label={`Move ${shelf.name} up`}
                    disabled={index === 0 || reordering}
                    onClick={() => void move(index, -1)}
                    icon={<ArrowUp size={16} aria-hidden="true" />}
                  />
                  <IconAction
                    label={`Move ${shelf.name} down`}
                    disabled={index === ordered.length - 1 || reordering}
                    onClick={() => void move(index, 1)}
                    icon={<ArrowDown size={16} aria-hidden="true" />}
                  />
                  <IconAction label={`Edit ${shelf.name}`} onClick={() => startEdit(shelf)} icon={<Pencil size={16} aria-hidden="true" />} />
                  <IconAction
                    label={`Delete ${shelf.name}`}
                    className="danger"
                    onClick={() => void remove(shelf)}
                    icon={<Trash2 size={16} aria-hidden="true" />}
                  />
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}

function ShelfTypeButton({
  active,
  disabled,
  icon,
  label,
  note,
  onClick,
}: {
  active: boolean;
  disabled: boolean;
  icon: ReactNode;
  label: string;
  note: string;
  onClick: () => void;
}) {
  return (
    <button type="button" className={active ? "active" : undefined} aria-pressed={active} disabled={disabled} onClick={onClick}>
      {icon}
      <span>
        <strong>{label}</strong>
        <small>{note}</small>
      </span>
    </button>
  );
}

function IconAction({
  label,
  icon,
  onClick,
  disabled = false,
  className,
}: {
  label: string;
  icon: ReactNode;
  onClick: () => void;
  disabled?: boolean;
  className?: string;
}) {
  return (
    <button
      type="button"
      className={className ? `icon-button ${className}` : "icon-button"}
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
    >
      {icon}
    </button>
  );
}
