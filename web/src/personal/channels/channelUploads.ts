import type { LocaleContextValue } from "../../shared/locale";
import { text } from "../../shared/personalApi/fields";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { ChannelSummary, JsonObject, StagedFile } from "../../shared/personalApi/records";
import { readableFailure } from "../../shared/transportFailure";
import { draftAssetOf, isChannelMediaType } from "./channelModel";
import type { DraftAsset } from "./channelModel";

type Translate = LocaleContextValue["t"];

export interface FileReview {
  accepted: DraftAsset[];
  // "{file name}: {failure}" per file that did not make it.
  failures: string[];
}

function requireApproved(answer: JsonObject, fallback: string): JsonObject {
  if (text(answer.status).toLowerCase() !== "approved") throw new Error(text(answer.moderationMessage) || fallback);
  return answer;
}

// Uploads the files one after another; a failed file is noted and the next one follows.
export async function reviewChannelFiles(
  api: PersonalApiClient,
  channelId: string,
  files: StagedFile[],
  t: Translate,
  onProgress: (notice: string) => void,
): Promise<FileReview> {
  const review: FileReview = { accepted: [], failures: [] };
  for (const [index, file] of files.entries()) {
    const step = `${index + 1}/${files.length} · ${file.fileName}`;
    onProgress(t(`${step} wird geprüft …`, `${step} is being reviewed…`, `${step} se está revisando…`));
    try {
      if (!isChannelMediaType(file.contentType)) {
        throw new Error(
          t(
            "Für Channels sind JPEG, PNG, MP4 und MOV erlaubt.",
            "Channels support JPEG, PNG, MP4, and MOV.",
            "Los canales admiten JPEG, PNG, MP4 y MOV.",
          ),
        );
      }
      const answer = requireApproved(
        await api.uploadChannelAsset(channelId, file),
        t("Das Medium wurde nicht freigegeben.", "The media was not approved.", "El medio no fue aprobado."),
      );
      review.accepted.push(draftAssetOf(answer, file.fileName, file.contentType));
    } catch (failure) {
      review.failures.push(`${file.fileName}: ${readableFailure(failure, t)}`);
    }
  }
  return review;
}

export function reviewSummary({ accepted, failures }: FileReview, t: Translate): string {
  const ok = accepted.length;
  if (failures.length === 0) {
    return t(
      `${ok} Medien wurden geprüft und sind bereit.`,
      `${ok} media items were reviewed and are ready.`,
      `${ok} medios fueron revisados y están listos.`,
    );
  }
  const failed = failures.length;
  return (
    t(
      `${ok} Medien bereit, ${failed} fehlgeschlagen. `,
      `${ok} media items ready, ${failed} failed. `,
      `${ok} medios listos, ${failed} fallidos. `,
    ) + failures.slice(0, 2).join(" · ")
  );
}

// A batch that finished after another channel was chosen: its media belong to the channel they
// were reviewed for and are not added to the draft now shown.
export function switchedAwaySummary({ accepted, failures }: FileReview, channelName: string, t: Translate): string {
  const ok = accepted.length;
  const failed = failures.length;
  return t(
    `${ok} Medien wurden für „${channelName}“ geprüft (${failed} fehlgeschlagen), aber nicht übernommen, weil inzwischen ein anderer Channel gewählt ist.`,
    `${ok} media items were reviewed for “${channelName}” (${failed} failed) but not added, because another channel is now selected.`,
    `Se revisaron ${ok} medios para «${channelName}» (${failed} fallidos), pero no se añadieron porque ahora hay otro canal seleccionado.`,
  );
}

// The draft once a post published: the published text leaves it, what was typed meanwhile stays.
export function draftAfterPublish(current: string, published: string): string {
  if (current === published) return "";
  return current.startsWith(published) ? current.slice(published.length).trimStart() : current;
}

// Uploads a reviewed cover picture and makes it the channel's cover.
export async function uploadCover(
  api: PersonalApiClient,
  channel: ChannelSummary,
  file: StagedFile,
  t: Translate,
): Promise<ChannelSummary> {
  const answer = requireApproved(
    await api.uploadChannelAsset(channel.id, file),
    t(
      "Das Titelbild wurde nicht freigegeben.",
      "The cover image was not approved.",
      "La imagen de portada no fue aprobada.",
    ),
  );
  return api.updateChannelCover(channel, text(answer.assetId));
}
