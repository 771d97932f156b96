import { useLocale } from "../../shared/locale";
import type { ChannelPost, DestinationState } from "../../shared/personalApi/records";
import { DESTINATION_LABELS } from "./channelModel";
import type { DestinationKey } from "./channelModel";

export interface RecentPostsProps {
  posts: ChannelPost[];
  available: DestinationKey[];
}

export function RecentPosts({ posts, available }: RecentPostsProps) {
  const { t } = useLocale();
  const stateLabel = (state: DestinationState) =>
    state === "Geplant"
      ? t("Geplant", "Scheduled", "Programado")
      : state === "Veröffentlicht"
        ? t("Veröffentlicht", "Published", "Publicado")
        : t("Nicht gesendet", "Not sent", "No enviado");

  return (
    <section className="recent-posts" aria-labelledby="recent-posts-title">
      <h2 id="recent-posts-title">{t("Letzte Beiträge", "Recent posts", "Publicaciones recientes")}</h2>
      <ul>
        {posts.map((post) => (
          <li key={post.id} className="post-row">
            {post.mediaUrl ? (
              <img className="post-row__media" src={post.mediaUrl} alt="" />
            ) : (
              <span className="post-row__empty" aria-hidden="true" />
            )}
            <div className="post-row__title">
              <p className="post-row__body">{post.body}</p>
              <span className="post-row__time muted">{post.timestamp}</span>
            </div>
            <div className="post-row__deliveries">
              {available.map((key) => (
                <span key={key} className="delivery-state" data-state={post.destinations[key]}>
                  <span className="delivery-state__label">{DESTINATION_LABELS[key]}</span>
                  <span className="delivery-state__value">{stateLabel(post.destinations[key])}</span>
                </span>
              ))}
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
