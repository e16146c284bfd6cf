import { render } from "preact";
import "./styles.css";

function App() {
  return <main class="app-loading">Tidora</main>;
}

const root = document.getElementById("root");
if (root) render(<App />, root);
