// The catalogue server's documents as the screen reads them: games.json, each
// game's manifest and its patch notes.
import { topLevelKeysInOrder } from "./jsonKeyOrder";
import type { LanguageCode } from "./texts";

export interface CatalogueEntry {
  id: string;
  name: string;
  shortDescription?: string;
  icon?: string;
  banner?: string;
  screenshots?: string[];
  manifestUrl?: string;
  patchNotesUrl?: string;
  shopUrl?: string;
}

/** Kept whole and passed unchanged to install_game, fields the page never reads included. */
export type Manifest = Record<string, unknown> & { version?: unknown; exe?: unknown; zip?: unknown };

/** Each version key of the document in the order of its text, with its value (notes by language). */
export type PatchNotesDocument = ReadonlyArray<readonly [version: string, byLanguage: unknown]>;

export interface PatchNoteItem {
  version: string;
  notes: string[];
}

export interface GameDetails {
  manifest: Manifest | null;
  patchNotes: PatchNotesDocument;
}

export type FetchLike = (url: string) => Promise<{ text(): Promise<string> }>;

export type HeadLike = (url: string) => Promise<{ ok: boolean; status?: number; headers: { get(name: string): string | null } }>;

export interface DocumentLoader {
  fetch: FetchLike;
  /** A HEAD request; without it no download size is asked for. */
  head?: HeadLike;
  now: () => number;
  console: Pick<Console, "error">;
}

export function browserLoader(): DocumentLoader {
  return { fetch: (url) => window.fetch(url), head: (url) => window.fetch(url, { method: "HEAD" }), now: () => Date.now(), console };
}

/** Whether the server answers for the file with an error status; null when it cannot be asked or reached. */
export async function serverRefuses(loader: DocumentLoader, url: string): Promise<boolean | null> {
  if (!loader.head) return null;
  try {
    return !(await loader.head(url)).ok;
  } catch {
    return null;
  }
}

/** The archive's length as the server declares it to a HEAD request; null when it does not say or cannot be reached. */
export async function loadDownloadSize(loader: DocumentLoader, url: string): Promise<number | null> {
  if (!loader.head) return null;
  try {
    const answer = await loader.head(url);
    const length = answer.headers.get("Content-Length");
    if (!answer.ok || length === null || !/^\d+$/.test(length.trim())) return null;
    return Number(length.trim());
  } catch {
    return null;
  }
}

/** The time query defeats every cache between the page and the server; it is appended even after an existing query. */
export function withTimeQuery(url: string, now: number): string {
  return `${url}?t=${now}`;
}

// The status code is deliberately not looked at: a JSON body is the document.
async function fetchText(loader: DocumentLoader, url: string): Promise<string> {
  const answer = await loader.fetch(withTimeQuery(url, loader.now()));
  return answer.text();
}

async function fetchDocument(loader: DocumentLoader, url: string): Promise<unknown> {
  return JSON.parse(await fetchText(loader, url));
}

/** A patch notes document from its JSON text (which must parse); anything but an object is empty. */
export function readPatchNotesDocument(text: string): PatchNotesDocument {
  const parsed: unknown = JSON.parse(text);
  if (!isObject(parsed)) return [];
  return topLevelKeysInOrder(text)
    .filter((version) => Object.hasOwn(parsed, version))
    .map((version) => [version, parsed[version]] as const);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function optionalText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** Turns one raw catalogue entry into what the screen needs; entries without a usable id are left out. */
export function readCatalogueEntry(raw: unknown): CatalogueEntry | null {
  if (!isObject(raw)) return null;
  const id = raw.id;
  if (typeof id !== "string" || id === "") return null;
  const name = typeof raw.name === "string" && raw.name !== "" ? raw.name : id;
  const entry: CatalogueEntry = { id, name };
  const shortDescription = optionalText(raw.shortDescription);
  if (shortDescription) entry.shortDescription = shortDescription;
  for (const key of ["icon", "banner", "manifestUrl", "patchNotesUrl", "shopUrl"] as const) {
    const value = optionalText(raw[key]);
    if (value) entry[key] = value;
  }
  if (Array.isArray(raw.screenshots)) {
    entry.screenshots = raw.screenshots.filter((shot): shot is string => typeof shot === "string" && shot !== "");
  }
  return entry;
}

// A preload link cannot serve the catalogue: every request carries its own
// time query. The request starts instead as the script begins (main.tsx),
// before the first render, and the screen's first load takes it over.
let earlyCatalogue: ReturnType<FetchLike> | null = null;

export function startCatalogueRequest(loader: DocumentLoader, baseUrl: string): void {
  earlyCatalogue = loader.fetch(withTimeQuery(`${baseUrl}/games.json`, loader.now()));
  // whoever takes it over reports its failure
  earlyCatalogue.catch(() => {});
}

function catalogueRequest(loader: DocumentLoader, baseUrl: string): ReturnType<FetchLike> {
  const early = earlyCatalogue;
  earlyCatalogue = null;
  return early ?? loader.fetch(withTimeQuery(`${baseUrl}/games.json`, loader.now()));
}

export async function loadCatalogue(loader: DocumentLoader, baseUrl: string): Promise<{ entries: CatalogueEntry[]; failed: boolean }> {
  try {
    const document: unknown = JSON.parse(await (await catalogueRequest(loader, baseUrl)).text());
    const games = isObject(document) && Array.isArray(document.games) ? document.games : [];
    const entries = games.map(readCatalogueEntry).filter((entry): entry is CatalogueEntry => entry !== null);
    return { entries, failed: false };
  } catch (error) {
    loader.console.error("LOAD GAMES ERROR =", error);
    return { entries: [], failed: true };
  }
}

/**
 * The version a game's manifest offers, for the library's badges; null when it
 * cannot be had. Quiet: the game page reports its own loads.
 */
export async function loadRemoteVersion(loader: DocumentLoader, entry: CatalogueEntry): Promise<string | null> {
  if (!entry.manifestUrl) return null;
  try {
    const document = await fetchDocument(loader, entry.manifestUrl);
    return isObject(document) && typeof document.version === "string" ? document.version : null;
  } catch {
    return null;
  }
}

export async function loadGameDetails(loader: DocumentLoader, entry: CatalogueEntry): Promise<GameDetails> {
  const manifestRequest = (async () => {
    if (!entry.manifestUrl) throw new Error(`no manifestUrl for ${entry.id}`);
    const document = await fetchDocument(loader, entry.manifestUrl);
    if (!isObject(document)) throw new Error(`manifest of ${entry.id} is not a JSON object`);
    return document as Manifest;
  })();
  const notesRequest = (async (): Promise<PatchNotesDocument> => {
    if (!entry.patchNotesUrl) return [];
    try {
      return readPatchNotesDocument(await fetchText(loader, entry.patchNotesUrl));
    } catch {
      return [];
    }
  })();
  const [manifest, patchNotes] = await Promise.allSettled([manifestRequest, notesRequest]);
  if (manifest.status === "rejected") {
    loader.console.error("LOAD DETAILS ERROR =", manifest.reason);
    return { manifest: null, patchNotes: [] };
  }
  return { manifest: manifest.value, patchNotes: patchNotes.status === "fulfilled" ? patchNotes.value : [] };
}

type Piece = string | null;

function versionPieces(version: string): Piece[] {
  return version.split(".").map((piece) => {
    const trimmed = piece.trim();
    if (trimmed === "") return "0";
    if (!/^[0-9]+$/.test(trimmed)) return null;
    return trimmed.replace(/^0+(?=.)/, "");
  });
}

function compareDigits(a: string, b: string): number {
  if (a.length !== b.length) return a.length - b.length;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Positive when `a` is the higher version. Digit strings compare without a size limit. */
export function compareVersions(a: string, b: string): number {
  const left = versionPieces(a);
  const right = versionPieces(b);
  if (left.includes(null) || right.includes(null)) return 0;
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i++) {
    const order = compareDigits(left[i] ?? "0", right[i] ?? "0");
    if (order !== 0) return order;
  }
  return 0;
}

function noteTexts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((note): note is string => typeof note === "string") : [];
}

// The first language present and not null is the choice, whatever its value:
// an empty list is a deliberate "nothing to say" in that language, and a value
// that is no list at all shows no notes rather than another language's.
function chooseNotes(byLanguage: unknown, language: LanguageCode): string[] {
  if (!isObject(byLanguage)) return [];
  for (const code of [language, "fr", "en"]) {
    const value = Object.hasOwn(byLanguage, code) ? byLanguage[code] : undefined;
    if (value !== undefined && value !== null) return noteTexts(value);
  }
  return [];
}

export function buildPatchNoteList(document: PatchNotesDocument | null, language: LanguageCode): PatchNoteItem[] {
  if (!document) return [];
  const items = document.map(([version, byLanguage]) => ({ version, notes: chooseNotes(byLanguage, language) }));
  // Array.prototype.sort is stable, which keeps equal versions in document order
  return items.sort((a, b) => compareVersions(b.version, a.version));
}
