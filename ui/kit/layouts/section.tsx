import type { ReactNode } from "react";
import { Card, CardContent } from "@/kit/card";
import { Header } from "@/kit/header";
import { cn } from "@/kit/cn";

/** One settings section: a heading, its description and a card with the controls. */
export function SettingsSection({
  id,
  title,
  description,
  className,
  children,
}: {
  id: string;
  title: string;
  description: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <section id={id} className={cn("flex flex-col gap-3", className)}>
      <Header title={title} description={description} />
      <Card className="py-4">
        <CardContent className="flex flex-col gap-4">{children}</CardContent>
      </Card>
    </section>
  );
}

/** A row with a label and a line of explanation on the left and a control on the right. */
export function SettingRow({ label, line, control }: { label: ReactNode; line: ReactNode; control: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="flex flex-col gap-1">
        <span className="text-sm font-medium">{label}</span>
        <span className="text-muted-foreground text-sm">{line}</span>
      </div>
      {control}
    </div>
  );
}
