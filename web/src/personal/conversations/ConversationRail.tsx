import { useLocale } from "../../shared/locale";
import type { ConversationSummary } from "../../shared/personalApi/records";
import { RAIL_CHOICE } from "../../shared/layout/SurfaceGrid";
import { Avatar } from "../../shared/ui/Avatar";
import { matchesConversation } from "./conversationModel";
import type { ConversationFilter } from "./conversationModel";
import type { ConversationList } from "./useConversationList";

export interface ConversationRailProps {
  onNewConversation: () => void;
  list: ConversationList;
  search: string;
  onSearchChange: (search: string) => void;
}

function ConversationRow({ conversation, selected, onSelect }: { conversation: ConversationSummary; selected: boolean; onSelect: () => void }) {
  return (
    <button
      type="button"
      className={`conversation-row${selected ? " conversation-row--selected" : ""}`}
      aria-pressed={selected}
      {...RAIL_CHOICE}
      onClick={onSelect}
    >
      <Avatar name={conversation.displayName} src={conversation.avatarUrl || undefined} presence={conversation.presence} />
      <span className="conversation-row__text">
        <span className="conversation-row__name">{conversation.displayName}</span>
        <span className="conversation-row__preview">{conversation.preview}</span>
      </span>
      <span className="conversation-row__meta">
        <span className="conversation-row__time">{conversation.timestamp}</span>
        {conversation.unread > 0 ? <span className="conversation-row__unread">{conversation.unread}</span> : null}
      </span>
    </button>
  );
}

export function ConversationRail({ list, search, onSearchChange, onNewConversation }: ConversationRailProps) {
  const { t, languageTag } = useLocale();
  const filters: [ConversationFilter, string][] = [
    ["all", t("Alle", "All", "Todos")],
    ["unread", t("Ungelesen", "Unread", "No leídos")],
    ["online", "Online"],
    ["archived", t("Archiv", "Archive", "Archivo")],
  ];
  const shown = list.conversations.filter((conversation) => matchesConversation(conversation, search, languageTag));
  const groups: [string, string][] = [
    ["Heute", t("Heute", "Today", "Hoy")],
    ["Diese Woche", t("Diese Woche", "This week", "Esta semana")],
  ];
  const searchLabel = t("Unterhaltungen durchsuchen", "Search conversations", "Buscar conversaciones");

  return (
    <div className="conversation-rail">
      <div className="conversation-rail__actions">
        <button type="button" className="primary-button" onClick={onNewConversation}>
          {t("Neue Unterhaltung", "New conversation", "Nueva conversación")}
        </button>
        <button type="button" className="secondary-button" onClick={() => void list.reload()}>
          {t("Chats aktualisieren", "Refresh chats", "Actualizar chats")}
        </button>
      </div>
      <div className="conversation-filters" role="group">
        {filters.map(([filter, label]) => (
          <button
            key={filter}
            type="button"
            className={`conversation-filter${list.filter === filter ? " conversation-filter--active" : ""}`}
            aria-pressed={list.filter === filter}
            onClick={() => list.setFilter(filter)}
          >
            {label}
          </button>
        ))}
      </div>
      <input
        className="conversation-search"
        type="search"
        aria-label={searchLabel}
        placeholder={searchLabel}
        value={search}
        onChange={(event) => onSearchChange(event.target.value)}
      />
      {groups.map(([group, label]) => {
          const members = shown.filter((conversation) => conversation.group === group);
          if (members.length === 0) return null;
          return (
            <section key={group} className="conversation-group" aria-label={label}>
              <h2 className="conversation-group__title">{label}</h2>
              {members.map((conversation) => (
                <ConversationRow
                  key={conversation.id}
                  conversation={conversation}
                  selected={conversation.id === list.selectedId}
                  onSelect={() => list.setSelectedId(conversation.id)}
                />
              ))}
            </section>
          );
        })}
      {list.hasMore ? (
        <button type="button" className="secondary-button" onClick={() => void list.loadMore()}>
          {t("Weitere Chats laden", "Load more chats", "Cargar más chats")}
        </button>
      ) : null}
    </div>
  );
}
