import { describe, expect, test } from "vitest";
import { LANGUAGE_STORAGE_KEY, readStoredLanguage, storeLanguage, translate } from "../../src/logic/texts";

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    values,
  };
}

describe("texts", () => {
  const samples = [
    ["fr", "welcomeSubtitle", "Choisis un jeu dans la bibliothèque pour afficher ses informations, l’installer, le mettre à jour ou le lancer."],
    ["es", "deleteConfirm", "¿Eliminar este juego de este PC?"],
    ["it", "refresh", "Aggiorna"],
    ["it", "update", "Aggiorna"],
    ["de", "deleting", "Löschen..."],
    ["en", "noGameFound", "No game found"],
    ["de", "patchNotes", "Patch Notes"],
    ["es", "discord", "Discord"],
  ] as const;
  test.each(samples)("%s %s", (language, key, text) => {
    expect(translate(language, key)).toBe(text);
  });

  test("lookup falls back to the key", () => {
    expect(translate("fr", "noSuchKey")).toBe("noSuchKey");
    expect(translate("pt", "home")).toBe("home");
  });
});

describe("remembered language", () => {
  const cases = [
    { stored: undefined, language: "fr" },
    { stored: "de", language: "de" },
    { stored: "pt", language: "fr" },
    { stored: "", language: "fr" },
    { stored: "EN", language: "fr" },
  ];
  test.each(cases)("stored $stored starts in $language", ({ stored, language }) => {
    const storage = memoryStorage(stored === undefined ? {} : { [LANGUAGE_STORAGE_KEY]: stored });
    expect(readStoredLanguage(storage)).toBe(language);
  });

  test("a storage that throws falls back to French and storing does not throw", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readStoredLanguage(broken)).toBe("fr");
    expect(() => storeLanguage(broken, "en")).not.toThrow();
  });
});
