import { render } from "preact";
import logo from "./assets/logo.png";
import "./styles.css";

render(<img src={logo} alt="Corvelle" width={52} height={52} />, document.getElementById("root")!);
