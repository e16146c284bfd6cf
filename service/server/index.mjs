// tidora-api service manifest. The Tidora API executable is started as
// `tidora-node <this file>`; it checks this manifest and serves the pages beside it.
export const service = "tidora-api";
export const apiVersion = 1;
export default { service, apiVersion };
