import { describe, expect, test } from "vitest";
import {
  buildPatchNoteList,
  compareVersions,
  loadCatalogue,
  loadGameDetails,
  readPatchNotesDocument,
  startCatalogueRequest,
  withTimeQuery,
  type DocumentLoader,
  type PatchNotesDocument,
} from "../../src/logic/catalogue";

describe("patch note order", () => {
  const cases: Array<{ versions: string[]; expected: string[] }> = [
    { versions: ["1.9.0", "1.10.0", "1.2"], expected: ["1.10.0", "1.9.0", "1.2"] },
    { versions: ["1.0", "1.0.0"], expected: ["1.0", "1.0.0"] },
    { versions: ["1.0.0", "1.0"], expected: ["1.0.0", "1.0"] },
    { versions: ["1..2", "1.0.3"], expected: ["1.0.3", "1..2"] },
    { versions: [" 2 . 1", "2.0.9"], expected: [" 2 . 1", "2.0.9"] },
    // a piece that is not a number makes the two equal: document order stays
    { versions: ["1.0-beta", "3.0"], expected: ["1.0-beta", "3.0"] },
    { versions: ["0.1.0", "99999999999999999999.0"], expected: ["99999999999999999999.0", "0.1.0"] },
    { versions: ["007.1", "7.2"], expected: ["7.2", "007.1"] },
  ];
  test.each(cases)("$versions -> $expected", ({ versions, expected }) => {
    const document: PatchNotesDocument = versions.map((v) => [v, { fr: [v] }] as const);
    expect(buildPatchNoteList(document, "fr").map((item) => item.version)).toEqual(expected);
  });

  test("comparison is symmetric for numeric versions", () => {
    expect(compareVersions("1.10", "1.9")).toBeGreaterThan(0);
    expect(compareVersions("1.9", "1.10")).toBeLessThan(0);
    expect(compareVersions("1.0", "1.0.0")).toBe(0);
  });
});

describe("patch note language", () => {
  const document: PatchNotesDocument = Object.entries({
    "1.0.0": { en: ["english only"] },
    "1.1.0": { fr: ["en français"], de: [] },
    "1.2.0": { fr: ["fr note"], en: ["en note"] },
    "1.3.0": { es: null, en: ["en fallback"] },
    "1.4.0": { pt: ["português"] },
    "1.5.0": { de: "nur ein Text", fr: ["texte"] },
  });
  const cases = [
    { language: "de", version: "1.0.0", notes: ["english only"] },
    { language: "fr", version: "1.0.0", notes: ["english only"] },
    { language: "de", version: "1.1.0", notes: [] },
    { language: "it", version: "1.1.0", notes: ["en français"] },
    { language: "it", version: "1.2.0", notes: ["fr note"] },
    { language: "en", version: "1.2.0", notes: ["en note"] },
    { language: "es", version: "1.3.0", notes: ["en fallback"] },
    { language: "fr", version: "1.4.0", notes: [] },
    // present and not null, but no list: no notes, not the French ones
    { language: "de", version: "1.5.0", notes: [] },
    { language: "en", version: "1.5.0", notes: ["texte"] },
  ] as const;
  test.each(cases)("$language for $version", ({ language, version, notes }) => {
    const item = buildPatchNoteList(document, language).find((entry) => entry.version === version);
    expect(item?.notes).toEqual(notes);
  });

  test("malformed note lists keep only texts and never break the list", () => {
    const list = buildPatchNoteList(readPatchNotesDocument('{"1.0":{"fr":["ok",3,null]},"2.0":null,"3.0":{"fr":"not a list","en":["en"]}}'), "fr");
    expect(list).toEqual([
      { version: "3.0", notes: [] },
      { version: "2.0", notes: [] },
      { version: "1.0", notes: ["ok"] },
    ]);
  });

  test("no document gives no items", () => {
    expect(buildPatchNoteList(null, "fr")).toEqual([]);
  });
});

describe("patch notes document order", () => {
  // JavaScript puts integer-like keys first; the text's order is what counts.
  const cases = [
    { text: '{"1.0.0":{"fr":["a"]},"1":{"fr":["b"]}}', versions: ["1.0.0", "1"] },
    { text: '{"2":{},"10":{},"1.5":{},"1":{}}', versions: ["2", "10", "1.5", "1"] },
    { text: ' {\n "b\\"}":{"x":["{[\\""]},\t"3" : [1,{"y":"}"}], "a":null , "3":{}}', versions: ["b\"}", "3", "a"] },
    { text: '{"\\u0031":{},"1.0":{}}', versions: ["1", "1.0"] },
    { text: '{"1":7,"0":true,"-1":"s","4294967296":1.5e3}', versions: ["1", "0", "-1", "4294967296"] },
    { text: "[1,2]", versions: [] },
    { text: '"1.0"', versions: [] },
    { text: "{}", versions: [] },
  ];
  test.each(cases)("$text", ({ text, versions }) => {
    expect(readPatchNotesDocument(text).map(([version]) => version)).toEqual(versions);
  });

  test("a key given twice keeps its first place and its last value", () => {
    expect(readPatchNotesDocument('{"1":{"fr":["old"]},"2":{},"1":{"fr":["new"]}}')).toEqual([
      ["1", { fr: ["new"] }],
      ["2", {}],
    ]);
  });

  test("equal versions keep the text's order through the sort", async () => {
    const server = fakeServer({ "http://c/m.json": "{}", "http://c/n.json": '{"1.0.0":{"fr":["three"]},"1":{"fr":["one"]},"2":{}}' });
    const details = await loadGameDetails(server.loader, { id: "g", name: "G", manifestUrl: "http://c/m.json", patchNotesUrl: "http://c/n.json" });
    expect(buildPatchNoteList(details.patchNotes, "fr").map((item) => item.version)).toEqual(["2", "1.0.0", "1"]);
  });
});

function fakeServer(documents: Record<string, string | Error>): { loader: DocumentLoader; requested: string[]; errors: unknown[][] } {
  const requested: string[] = [];
  const errors: unknown[][] = [];
  const loader: DocumentLoader = {
    now: () => 1700000000123,
    console: { error: (...args: unknown[]) => errors.push(args) },
    fetch: async (url) => {
      requested.push(url);
      const body = documents[url.replace(/\?t=\d+$/, "")];
      if (body === undefined || body instanceof Error) throw body ?? new TypeError("Failed to fetch");
      return { text: async () => body };
    },
  };
  return { loader, requested, errors };
}

describe("documents", () => {
  test("the time query is appended even after an existing query", () => {
    expect(withTimeQuery("http://h/m.json?x=1", 42)).toBe("http://h/m.json?x=1?t=42");
  });

  const catalogueCases = [
    { body: '{"games":[{"id":"a","name":"A"},{"id":"a","name":"A again"}]}', ids: ["a", "a"], failed: false },
    { body: '{"games":{"id":"a"}}', ids: [], failed: false },
    { body: "{}", ids: [], failed: false },
    { body: "<html>oops</html>", ids: [], failed: true },
    { body: '{"games":[{"name":"no id"},{"id":"b"},42]}', ids: ["b"], failed: false },
  ];
  test.each(catalogueCases)("catalogue $body", async ({ body, ids, failed }) => {
    const server = fakeServer({ "http://c/games.json": body });
    const result = await loadCatalogue(server.loader, "http://c");
    expect(result.entries.map((entry) => entry.id)).toEqual(ids);
    expect(result.failed).toBe(failed);
    expect(server.requested).toEqual(["http://c/games.json?t=1700000000123"]);
    expect(server.errors.length > 0).toBe(failed);
    if (failed) expect(server.errors[0][0]).toBe("LOAD GAMES ERROR =");
  });

  test("the request started before the first render is the first load's; a later load asks again", async () => {
    const server = fakeServer({ "http://c/games.json": '{"games":[{"id":"early"}]}' });
    startCatalogueRequest(server.loader, "http://c");
    expect(server.requested).toEqual(["http://c/games.json?t=1700000000123"]);
    expect((await loadCatalogue(server.loader, "http://c")).entries.map((entry) => entry.id)).toEqual(["early"]);
    expect(server.requested).toHaveLength(1);
    await loadCatalogue(server.loader, "http://c");
    expect(server.requested).toHaveLength(2);
  });

  test("an early request that fails is reported by the load that takes it over", async () => {
    const server = fakeServer({});
    startCatalogueRequest(server.loader, "http://c");
    const result = await loadCatalogue(server.loader, "http://c");
    expect(result).toEqual({ entries: [], failed: true });
    expect(server.errors[0][0]).toBe("LOAD GAMES ERROR =");
  });

  test("an entry without a name is listed under its id; empty texts count as absent", async () => {
    const server = fakeServer({ "http://c/games.json": '{"games":[{"id":"x","shortDescription":"","icon":""}]}' });
    const [entry] = (await loadCatalogue(server.loader, "http://c")).entries;
    expect(entry).toEqual({ id: "x", name: "x" });
  });

  test("a failed manifest drops patch notes that did arrive", async () => {
    const server = fakeServer({ "http://c/m.json": "not json", "http://c/n.json": '{"1.0":{"fr":["x"]}}' });
    const details = await loadGameDetails(server.loader, { id: "g", name: "G", manifestUrl: "http://c/m.json", patchNotesUrl: "http://c/n.json" });
    expect(details).toEqual({ manifest: null, patchNotes: [] });
    expect(server.errors[0][0]).toBe("LOAD DETAILS ERROR =");
    expect(server.requested.sort()).toEqual(["http://c/m.json?t=1700000000123", "http://c/n.json?t=1700000000123"]);
  });

  test("failed patch notes keep the manifest, whole and unchanged", async () => {
    const manifest = '{"id":"g","version":"1.0","zip":"http://c/g.zip","extra":{"kept":true}}';
    const server = fakeServer({ "http://c/m.json": manifest, "http://c/n.json": new TypeError("Failed to fetch") });
    const details = await loadGameDetails(server.loader, { id: "g", name: "G", manifestUrl: "http://c/m.json", patchNotesUrl: "http://c/n.json" });
    expect(details).toEqual({ manifest: JSON.parse(manifest), patchNotes: [] });
    expect(server.errors).toEqual([]);
  });

  test("an entry without manifestUrl counts as a failed manifest; no notes request without patchNotesUrl", async () => {
    const server = fakeServer({});
    const details = await loadGameDetails(server.loader, { id: "g", name: "G" });
    expect(details).toEqual({ manifest: null, patchNotes: [] });
    expect(server.requested).toEqual([]);
    expect(server.errors[0][0]).toBe("LOAD DETAILS ERROR =");
  });
});
