import { render } from "preact";
import { catalogueBaseUrl } from "./bridge";
import { browserLoader, startCatalogueRequest } from "./logic/catalogue";
import { App } from "./App";
import "./styles.css";

startCatalogueRequest(browserLoader(), catalogueBaseUrl());
render(<App />, document.getElementById("root")!);
