// The launcher's page as it ships, with each component's draws counted by its
// name in window.__drawn, for the test that shows which parts an event draws.
import { Fragment, options, render, type ComponentType } from "preact";
import { catalogueBaseUrl } from "../../../src/bridge";
import { browserLoader, startCatalogueRequest } from "../../../src/logic/catalogue";
import { App } from "../../../src/App";
import "../../../src/styles.css";

const drawn: Record<string, number> = {};
(window as unknown as { __drawn: Record<string, number> }).__drawn = drawn;

type FunctionComponent = (this: unknown, props: object, context: unknown) => unknown;
const counted = new WeakMap<FunctionComponent, FunctionComponent>();

// Every function component goes through a stand-in that counts, then draws as
// the component would; context providers and fragments are left as they are.
const previousVnode = options.vnode;
options.vnode = (vnode) => {
  const type = vnode.type as unknown;
  if (typeof type === "function" && type !== Fragment && Object.keys(type).length === 0 && !type.prototype?.render) {
    const component = type as FunctionComponent;
    let standIn = counted.get(component);
    if (!standIn) {
      const name = component.name;
      standIn = function (this: unknown, props, context) {
        drawn[name] = (drawn[name] ?? 0) + 1;
        return component.call(this, props, context);
      };
      counted.set(component, standIn);
      counted.set(standIn, standIn);
    }
    vnode.type = standIn as unknown as ComponentType;
  }
  previousVnode?.(vnode);
};

startCatalogueRequest(browserLoader(), catalogueBaseUrl());
render(<App />, document.getElementById("root")!);
