export { MediaLibrary } from "./MediaLibrary";
