import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { errorText, invokeCommand } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import type { ChannelPost, ChannelSummary, LibraryItem, StagedFile } from "../../shared/personalApi/records";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import type { Delegation } from "../../shared/session/desktopAuth";
import { isTransportFailureText, readableFailure } from "../../shared/transportFailure";
import {
  DRAFT_ASSET_LIMIT,
  POST_LIMIT,
  availableDestinations,
  channelContactOf,
  chosenProfileOf,
  freePlaces,
  isCoverType,
  publishingProfilesOf,
  reduceDestinations,
  targetsOf,
} from "./channelModel";
import { draftAfterPublish, reviewChannelFiles, reviewSummary, switchedAwaySummary, uploadCover } from "./channelUploads";
import type { ChannelContact, DestinationKey, DraftAsset } from "./channelModel";

export interface AccessDialogState {
  contacts: ChannelContact[];
  selected: Set<string>;
}

// Everything the channels screen holds while it is shown, and the user's actions on it.
export function useChannelScreen() {
  const { t } = useLocale();
  const api = usePersonalApi();
  const { delegations } = useDesktopAuth();

  const [channels, setChannels] = useState<ChannelSummary[]>([]);
  const [selectedId, setSelectedId] = useState("");
  const [posts, setPosts] = useState<ChannelPost[]>([]);
  const [libraryItems, setLibraryItems] = useState<LibraryItem[]>([]);
  const [draft, setDraftState] = useState("");
  const [chosenDestinations, setChosenDestinations] = useState<DestinationKey[]>(["tavelo"]);
  const [chosenProfileId, setChosenProfileId] = useState("");
  const [libraryItem, setLibraryItem] = useState<LibraryItem | null>(null);
  const [draftAssets, setDraftAssets] = useState<DraftAsset[]>([]);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState("");
  const [createOpen, setCreateOpen] = useState(false);
  const [access, setAccess] = useState<AccessDialogState | null>(null);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const profiles = useMemo(() => publishingProfilesOf(delegations), [delegations]);
  const profile = chosenProfileOf(profiles, chosenProfileId);
  const available = useMemo(() => availableDestinations(profile), [profile]);
  const availableKey = available.join(",");
  const destinations = chosenDestinations;
  const channel = channels.find((entry) => entry.id === selectedId) ?? channels[0] ?? null;
  const shownPosts = channel ? posts.filter((post) => post.channelId === channel.id) : [];

  const setDraft = useCallback((value: string) => setDraftState(value.slice(0, POST_LIMIT)), []);
  // A read that gets through shows the connection is back: a transport failure's notice goes.
  const readSucceeded = useCallback(() => setNotice((current) => (isTransportFailureText(current) ? "" : current)), []);

  useEffect(() => {
    let live = true;
    Promise.all([api.listChannels(), api.listMedia()]).then(
      ([loadedChannels, items]) => {
        if (!live) return;
        setChannels(loadedChannels);
        setLibraryItems(items);
        setSelectedId((current) => current || loadedChannels[0]?.id || "");
        readSucceeded();
      },
      (failure) => {
        if (live) setNotice(errorText(failure));
      },
    );
    return () => {
      live = false;
    };
  }, [api, readSucceeded]);

  useEffect(() => {
    if (!selectedId) return undefined;
    let live = true;
    api.listChannelPosts(selectedId).then(
      (loaded) => {
        if (!live) return;
        setPosts(loaded);
        readSucceeded();
      },
      (failure) => {
        if (live) setNotice(errorText(failure));
      },
    );
    return () => {
      live = false;
    };
  }, [api, selectedId, readSucceeded]);

  // Both adjustments happen while rendering, so no click can act on the previous channel's choice.
  const [reducedFor, setReducedFor] = useState(availableKey);
  if (reducedFor !== availableKey) {
    setReducedFor(availableKey);
    setChosenDestinations((current) => reduceDestinations(current, available));
  }

  // A newly shown channel brings its saved targets and the profile it publishes through. The
  // draft's uploaded assets belong to the channel they were uploaded for and are dropped.
  const shownChannelId = channel?.id ?? "";
  const shownChannel = useRef(shownChannelId);
  shownChannel.current = shownChannelId;
  const [destinationsFor, setDestinationsFor] = useState("");
  if (destinationsFor !== shownChannelId) {
    setDestinationsFor(shownChannelId);
    setDraftAssets([]);
    if (channel) {
      setChosenDestinations(["tavelo", ...(channel.publishingTargets ?? [])]);
      if (channel.publishingProfileId) setChosenProfileId(channel.publishingProfileId);
    }
  }

  const replaceChannel = (next: ChannelSummary) =>
    setChannels((current) => current.map((entry) => (entry.id === next.id ? next : entry)));

  const toggleDestination = (key: DestinationKey) => {
    setChosenDestinations(
      destinations.includes(key) ? destinations.filter((entry) => entry !== key) : [...destinations, key],
    );
  };

  const canPublish =
    channel !== null &&
    (draft.trim() !== "" || libraryItem !== null || draftAssets.length > 0) &&
    destinations.length > 0 &&
    !busy;

  const publish = async () => {
    if (!channel || !canPublish) return;
    setBusy(true);
    setNotice("");
    const published = draft;
    try {
      const post = await api.publishPost({
        channelId: channel.id,
        body: published.trim(),
        mediaId: libraryItem?.id,
        assetIds: draftAssets.map((asset) => asset.assetId),
      });
      if (!mounted.current) return;
      const mediaUrl = libraryItem?.url || draftAssets[0]?.mediaUrl || "";
      setPosts((current) => [{ ...post, mediaUrl }, ...current]);
      // Only what was published leaves the draft; text typed meanwhile stays.
      setDraftState((current) => draftAfterPublish(current, published));
      setLibraryItem(null);
      setDraftAssets([]);
      setNotice(t("Beitrag wurde veröffentlicht.", "Post published.", "Publicación realizada."));
    } catch (failure) {
      if (mounted.current) setNotice(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const chooseLibraryItem = () => setLibraryItem(libraryItems[0] ?? null);
  const clearLibraryItem = () => setLibraryItem(null);
  const removeDraftAsset = (assetId: string) =>
    setDraftAssets((current) => current.filter((asset) => asset.assetId !== assetId));

  const chooseFiles = async () => {
    if (!channel?.owned || busy || draftAssets.length >= DRAFT_ASSET_LIMIT) return;
    let picked: StagedFile[];
    try {
      picked = (await invokeCommand<StagedFile[] | null>("tavelo_pick_media_files")) ?? [];
    } catch (failure) {
      setNotice(errorText(failure));
      return;
    }
    if (picked.length === 0 || !mounted.current) return;
    setBusy(true);
    setNotice("");
    const files = picked.slice(0, freePlaces(draftAssets.length, libraryItem !== null));
    const review = await reviewChannelFiles(api, channel.id, files, t, setNotice);
    if (!mounted.current) return;
    // A batch that ends after a channel switch does not reach the other channel's draft, and
    // its notice says so.
    if (shownChannel.current === channel.id) {
      setDraftAssets((current) => [...current, ...review.accepted].slice(0, DRAFT_ASSET_LIMIT));
      setNotice(reviewSummary(review, t));
    } else {
      setNotice(switchedAwaySummary(review, channel.name, t));
    }
    setBusy(false);
  };

  const createChannel = async (name: string, description: string) => {
    const created = await api.createChannel(name.trim(), description.trim());
    if (!mounted.current) return;
    setChannels((current) => [created, ...current]);
    setSelectedId(created.id);
    setNotice(t("Channel wurde erstellt.", "Channel created.", "Canal creado."));
  };

  const editChannel = async () => {
    if (!channel) return;
    const name = window.prompt(t("Name des Channels", "Channel name", "Nombre del canal"), channel.name);
    if (name === null || name.trim() === "") return;
    const description = window.prompt(t("Beschreibung", "Description", "Descripción"), channel.description);
    try {
      const saved = await api.updateChannel(channel, name.trim(), (description ?? channel.description).trim());
      if (!mounted.current) return;
      replaceChannel(saved);
      setNotice(t("Channel wurde gespeichert.", "Channel saved.", "Canal guardado."));
    } catch (failure) {
      if (mounted.current) setNotice(errorText(failure));
    }
  };

  const changeCover = async () => {
    if (!channel?.owned || busy) return;
    let file: StagedFile | null;
    try {
      file = await invokeCommand<StagedFile | null>("tavelo_pick_messenger_image");
    } catch (failure) {
      setNotice(errorText(failure));
      return;
    }
    if (!file || !mounted.current) return;
    if (!isCoverType(file.contentType)) {
      setNotice(
        t(
          "Titelbilder müssen JPEG oder PNG sein.",
          "Cover images must be JPEG or PNG.",
          "Las imágenes de portada deben ser JPEG o PNG.",
        ),
      );
      return;
    }
    setBusy(true);
    setNotice(
      t(
        `${file.fileName} wird geprüft …`,
        `${file.fileName} is being reviewed…`,
        `${file.fileName} se está revisando…`,
      ),
    );
    try {
      const updated = await uploadCover(api, channel, file, t);
      if (!mounted.current) return;
      replaceChannel(updated);
      setNotice(t("Titelbild wurde aktualisiert.", "Cover image updated.", "Imagen de portada actualizada."));
    } catch (failure) {
      if (mounted.current) setNotice(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const saveTargets = async () => {
    if (!channel?.owned) return;
    const targets = targetsOf(destinations);
    const linked: Delegation | null = targets.length > 0 ? profile : null;
    if (targets.length > 0 && !linked) {
      setNotice(t("Bitte wähle ein Nachrichtenprofil.", "Select a messaging profile.", "Elige un perfil de mensajes."));
      return;
    }
    try {
      if (linked) {
        await api.configureChannelPublishing(
          channel.id,
          linked.producerId,
          targets.includes("timeline"),
          targets.includes("telegram"),
        );
      } else {
        await api.disconnectChannelPublishing(channel.id);
      }
      if (!mounted.current) return;
      setChannels((current) =>
        current.map((entry) =>
          entry.id === channel.id
            ? {
                ...entry,
                publishingTargets: targets,
                publishingProfileId: linked?.producerId,
                linkedSenderAccount: linked?.producerPseudo,
              }
            : entry,
        ),
      );
      setNotice(
        t(
          "Veröffentlichungsziele wurden gespeichert.",
          "Publishing targets saved.",
          "Destinos de publicación guardados.",
        ),
      );
    } catch (failure) {
      if (mounted.current) setNotice(errorText(failure));
    }
  };

  const openAccess = async () => {
    if (!channel?.owned || busy) return;
    setBusy(true);
    try {
      const contacts = (await api.listChannelContacts(channel.id)).map(channelContactOf);
      if (!mounted.current) return;
      setAccess({
        contacts,
        selected: new Set(contacts.filter((contact) => contact.hasAccess).map((contact) => contact.userId)),
      });
    } catch (failure) {
      if (mounted.current) setNotice(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const toggleAccess = (userId: string) =>
    setAccess((current) => {
      if (!current) return current;
      const selected = new Set(current.selected);
      if (selected.has(userId)) selected.delete(userId);
      else selected.add(userId);
      return { ...current, selected };
    });

  const closeAccess = () => {
    if (!busy) setAccess(null);
  };

  const saveAccess = async () => {
    if (!channel || !access || busy) return;
    setBusy(true);
    try {
      await api.updateChannelAccess(channel.id, [...access.selected]);
      if (!mounted.current) return;
      setAccess(null);
      setNotice(t("Channel-Zugriff wurde gespeichert.", "Channel access saved.", "Acceso al canal guardado."));
    } catch (failure) {
      if (mounted.current) setNotice(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const deleteChannel = async () => {
    if (!channel?.owned) return;
    const question = t(
      `Channel „${channel.name}“ wirklich löschen?`,
      `Really delete channel “${channel.name}”?`,
      `¿Eliminar realmente el canal «${channel.name}»?`,
    );
    if (!window.confirm(question)) return;
    try {
      await api.deleteChannel(channel.id);
      if (!mounted.current) return;
      const remaining = channels.filter((entry) => entry.id !== channel.id);
      setChannels(remaining);
      setSelectedId(remaining[0]?.id ?? "");
      setNotice(t("Channel wurde gelöscht.", "Channel deleted.", "Canal eliminado."));
    } catch (failure) {
      if (mounted.current) setNotice(errorText(failure));
    }
  };

  return {
    channels,
    channel,
    posts: shownPosts,
    libraryItems,
    draft,
    setDraft,
    profiles,
    profile,
    chooseProfile: setChosenProfileId,
    available,
    destinations,
    toggleDestination,
    libraryItem,
    chooseLibraryItem,
    clearLibraryItem,
    draftAssets,
    removeDraftAsset,
    busy,
    // The notice keeps a failure's own words; the screen shows a transport failure's cause.
    notice: readableFailure(notice, t),
    canPublish,
    publish,
    chooseFiles,
    selectChannel: setSelectedId,
    createOpen,
    setCreateOpen,
    createChannel,
    editChannel,
    changeCover,
    saveTargets,
    access,
    openAccess,
    toggleAccess,
    closeAccess,
    saveAccess,
    deleteChannel,
  };
}

export type ChannelScreen = ReturnType<typeof useChannelScreen>;
