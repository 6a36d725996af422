// A small catalogue that exercises every part of the game page.
import type { CatalogueServer } from "./harness";

export function bannerSvg(from: string, to: string, label: string): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="1600" height="600" viewBox="0 0 1600 600">
  <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${from}"/><stop offset="1" stop-color="${to}"/></linearGradient></defs>
  <rect width="1600" height="600" fill="url(#g)"/>
  <circle cx="1250" cy="120" r="220" fill="#ffffff" fill-opacity=".10"/>
  <circle cx="300" cy="520" r="300" fill="#000000" fill-opacity=".18"/>
  <text x="800" y="560" font-size="40" text-anchor="middle" fill="#ffffff" fill-opacity=".25" font-family="sans-serif">${label}</text>
</svg>`;
}

export function serveSvg(server: CatalogueServer, path: string, svg: string): string {
  server.routes.set(path, () => ({ body: svg, type: "image/svg+xml" }));
  return server.url + path;
}

export interface FixtureGame {
  id: string;
  name: string;
  version: string;
  shortDescription?: string;
}

/** Three games: "nova" with art, screenshots, a shop link and notes; "ember" bare; "tide" with a long description. */
export function standardCatalogue(server: CatalogueServer) {
  const url = server.url;
  const nova = {
    id: "nova",
    name: "Nova Drift",
    shortDescription: "Glide between collapsing stars in a neon arcade racer.",
    icon: serveSvg(server, "/art/nova-icon.svg", bannerSvg("#4f7dff", "#00d6ff", "ND")),
    banner: serveSvg(server, "/art/nova-banner.svg", bannerSvg("#1b2f6b", "#0a8fb3", "Nova Drift")),
    screenshots: [1, 2, 3, 4, 5, 6].map((n) => serveSvg(server, `/art/nova-shot-${n}.svg`, bannerSvg("#22315e", n % 2 ? "#0aa4c9" : "#7a4dff", `shot ${n}`))),
    manifestUrl: `${url}/games/nova/manifest.json`,
    patchNotesUrl: `${url}/games/nova/notes.json`,
    shopUrl: "https://shop.example/nova",
  };
  const ember = {
    id: "ember",
    name: "Ember Vale",
    shortDescription: "",
    manifestUrl: `${url}/games/ember/manifest.json`,
  };
  const tide = {
    id: "tide",
    name: "Tidebound Chronicles of the Very Long Title",
    shortDescription:
      "A sprawling tale of sailors, storms and sunken cities that goes on for quite a while so that the side bar has to cut it after two lines.",
    manifestUrl: `${url}/games/tide/manifest.json?channel=stable`,
    patchNotesUrl: `${url}/games/tide/notes.json`,
  };
  server.json("/games.json", { games: [nova, ember, tide] });
  server.json("/games/nova/manifest.json", { id: "nova", version: "1.10.0", exe: "NovaDrift/nova.sh", zip: `${url}/games/nova/nova.zip`, extra: { channel: "stable" } });
  server.json("/games/nova/notes.json", {
    "1.9.0": { fr: ["Nouvelles pistes"], en: ["New tracks"] },
    "1.10.0": { fr: ["Mode nuit"], en: ["Night mode"], de: ["Nachtmodus"] },
    "1.2": { en: ["First public build"] },
  });
  server.json("/games/ember/manifest.json", { id: "ember", version: "0.3.0", exe: "ember/run.sh", zip: `${url}/games/ember/ember.zip` });
  server.json("/games/tide/manifest.json", {
    id: "tide",
    version: "2.0.0",
    exe: "Tidebound/bin/linux-x86_64/a-really-long-executable-name-that-must-break-inside-the-card.sh",
    zip: `${url}/games/tide/tide.zip`,
  });
  server.json("/games/tide/notes.json", { "2.0.0": { fr: ["Refonte complète"], en: ["Complete overhaul"] } });
  return { nova, ember, tide };
}
