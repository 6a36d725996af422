import { expect, test } from "vitest";
import { installedGamesToShow, readStoredCatalogue } from "../../src/logic/catalogueCache";

test.each([
  ["nothing kept", null, []],
  ["not JSON", "{oops", []],
  ["not a list", '{"games":[]}', []],
  ["entries without a usable id are left out", '[{"id":"a","name":"A","icon":"http://i/a.png"},{"name":"B"},{"id":""},7]', [{ id: "a", name: "A", icon: "http://i/a.png" }]],
  ["a missing name falls back to the id", '[{"id":"a"}]', [{ id: "a", name: "a" }]],
])("reading the kept catalogue: %s", (_name, stored, expected) => {
  expect(readStoredCatalogue({ getItem: () => stored })).toEqual(expected);
});

test("installed games take the kept names, else their identifier, in the order of names", () => {
  const known = [{ id: "b", name: "Zeta" }, { id: "c", name: "Alpha" }];
  expect(installedGamesToShow(["b", "x", "c"], known).map((game) => game.name)).toEqual(["Alpha", "x", "Zeta"]);
});
