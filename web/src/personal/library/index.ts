export { MediaLibrary } from "./MediaLibrary";
export { DocumentsConnectorScreen } from "./DocumentsConnectorScreen";
export type { DocumentsConnectorScreenProps } from "./DocumentsConnectorScreen";
export { saveToTeamDocuments } from "./documentsApi";
