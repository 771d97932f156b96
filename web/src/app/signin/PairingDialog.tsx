export interface PairingDialogProps {
  producerId: string;
  challengeId: string;
  onClose: () => void;
}

// Links a messaging profile from a pairing link.
export function PairingDialog(_props: PairingDialogProps) {
  return null;
}
