import { GripVerticalIcon } from "lucide-react";
import { Button } from "./button";

export function DragButton() {
  return (
    <Button variant="ghost" size="icon" aria-label="Move overlay" title="Drag to move the overlay" data-drag-region="">
      <GripVerticalIcon />
    </Button>
  );
}
